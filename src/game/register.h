// Registers every gameplay behaviour kind with the engine's component registry, so
// scene files and Tiled maps can name them.
#pragma once

namespace eng {
class ComponentRegistry;
}

void RegisterGameComponents(eng::ComponentRegistry& registry);

// The engine's kinds the game's scene and maps use (physics, drawing, animators, sound,
// tile maps, UI), then the game's own; safe to call more than once.
void RegisterAllComponents(eng::ComponentRegistry& registry);
