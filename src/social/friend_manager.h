// Friends and groups. For now the base behaviour of a manager.
#pragma once

#include "frame/manager.h"

class ztFriendManager : public ztIManager {};
