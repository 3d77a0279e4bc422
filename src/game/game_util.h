// Small helpers the gameplay behaviours share: the scene mode, the managers, sound and
// animator calls that skip what is missing.
#pragma once

#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"

class ztObjectManager;

namespace zt {

// Mode of the entry behaviour (1, the normal game, when there is none).
int Mode();
// The object manager, or null.
ztObjectManager* Om();
// Sound effect by number (ztSound) through the sound manager (nothing without one).
void Play_Sound(int iIndex);
// Plays an animator state on the object; false when it has no animator.
bool Play_Anim(eng::Object* o, std::string_view state);
// Moves the object along its own (rotated) axes.
void Translate_Self(eng::Object* o, eng::Vec2 d);

// Draws the component's object between physics states (it moves in physics ticks).
void Smooth(eng::Component& c);

}  // namespace zt
