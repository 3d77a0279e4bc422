// Social network manager. For now the base behaviour of a manager.
#pragma once

#include "frame/manager.h"

class ztFBManager : public ztIManager {};
