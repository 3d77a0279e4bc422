// The player-bullet pickup lives with the boss it is fired at.
#pragma once

#include "game/boss.h"
