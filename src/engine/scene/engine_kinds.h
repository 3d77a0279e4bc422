// Registers every component kind of the engine's modules with the registry given (the
// loaders use ComponentRegistry::Global()), so scene files and maps can name them.
// Main thread only; it calls nothing back.
#pragma once

namespace eng {

class ComponentRegistry;

void RegisterEngineComponents(ComponentRegistry& registry);

}  // namespace eng
