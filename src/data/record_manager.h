// Local records. For now the base behaviour of a manager.
#pragma once

#include "frame/manager.h"

class ztRecordManager : public ztIManager {};
