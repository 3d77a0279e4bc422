// Blank screen (form 11000): bound to its panel like every form; nothing shows it.
#pragma once

#include "frame/common.h"
#include "screens/form_base.h"

class ztFormBlank : public ztIFormBase {
 public:
  ztFormBlank() : ztIFormBase(Common::ZT_FORM_BLANK) {}
};
