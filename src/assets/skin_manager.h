// Pig and boss skins. For now the base behaviour of a manager.
#pragma once

#include "frame/manager.h"

class ztSkinManager : public ztIManager {};
