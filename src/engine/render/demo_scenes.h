// Scenes built in code for the render tests, the benchmark and manual viewing. They use
// the fixture content under tests/fixtures/render (add it as a resource root first).
// Main thread only; it calls nothing back.
#pragma once

#include "engine/core/scene.h"

namespace eng {

// A few sprites (one rotated, one faded, one tinted and mirrored), a text, and a UI
// camera overlay with a bar and a label. Objects: "Camera", "UI_Camera", "Background",
// "Pig", "PigTurned", "PigFaded", "Block", "Coin", "Title", "Bar", "Score".
void BuildFixtureScene(Scene& scene);

// `count` sprites over the 480x800 design area, every third one rotated with alpha,
// under a scene camera: the drawing benchmark.
void BuildSpriteField(Scene& scene, int count, int rotated_with_alpha);

}  // namespace eng
