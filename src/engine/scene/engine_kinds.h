// Registers every component kind of the engine's modules with the global registry, so
// scene files and maps can name them.
#pragma once

namespace eng {

void RegisterEngineComponents();

}  // namespace eng
