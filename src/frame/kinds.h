// Registers the game's scene behaviour kinds with the engine's component registry, so
// scene files can name them. Each subsystem adds its kinds here.
#pragma once

namespace eng {
class ComponentRegistry;
}

void ztRegister_Kinds(eng::ComponentRegistry& registry);
