// Profile picture cache. For now the base behaviour of a manager.
#pragma once

#include "frame/manager.h"

class ztCacheManager : public ztIManager {};
