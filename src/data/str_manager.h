// Play-log upload queue. For now the base behaviour of a manager.
#pragma once

#include "frame/manager.h"

class ztStrManager : public ztIManager {};
