// Social network manager. For now the calls the screens make, shown in the trace.
#pragma once

#include <string>

#include "engine/core/trace.h"
#include "frame/manager.h"

namespace eng {
class TextureWidget;
}

class ztFBManager : public ztIManager {
 public:
  // Initialises the SDK once and logs in when no user is.
  void Init() { eng::Trace::Event("social", {{"op", "Init"}}); }
  // Fills `tex` with the picture of user `stFB`.
  void Add_IconList(const std::string& stFB, eng::TextureWidget* tex) {
    (void)tex;
    eng::Trace::Event("social", {{"op", "Add_IconList"}, {"fb", stFB}});
  }
  // Posts a screenshot, after a login if needed.
  void FB_Post() { eng::Trace::Event("social", {{"op", "FB_Post"}}); }
};
