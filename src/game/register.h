// Registers every gameplay behaviour kind with the engine's component registry, so
// scene files and Tiled maps can name them.
#pragma once

void RegisterGameComponents();
