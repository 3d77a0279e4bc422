// The stage map, warp, section unlock, skin, skin unlock, friend-call and ranking
// screens: bound to their panels, shown and hidden, with the base behaviour until their
// own logic arrives.
#pragma once

#include "frame/common.h"
#include "screens/form_base.h"

class ztFormMap : public ztIFormBase {
 public:
  ztFormMap() : ztIFormBase(Common::ZT_FORM_MAP) {}
};
class ztFormRank : public ztIFormBase {
 public:
  ztFormRank() : ztIFormBase(Common::ZT_FORM_RANK) {}
};
class ztFormSkin : public ztIFormBase {
 public:
  ztFormSkin() : ztIFormBase(Common::ZT_FORM_SKIN) {}
};
class ztFormWarp : public ztIFormBase {
 public:
  ztFormWarp() : ztIFormBase(Common::ZT_FORM_WARP) {}
};
class ztFormCall : public ztIFormBase {
 public:
  ztFormCall() : ztIFormBase(Common::ZT_FORM_CALL) {}
};
class ztFormUnlock : public ztIFormBase {
 public:
  ztFormUnlock() : ztIFormBase(Common::ZT_FORM_UNLOCK) {}
};
class ztFormSection : public ztIFormBase {
 public:
  ztFormSection() : ztIFormBase(Common::ZT_FORM_SECTION) {}
};
