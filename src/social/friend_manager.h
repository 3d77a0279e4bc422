// Friends and groups. For now only the group list (social ids of invited friends),
// which the game flow counts for the group bonus.
#pragma once

#include <string>
#include <vector>

#include "frame/manager.h"

class ztFriendManager : public ztIManager {
 public:
  const std::vector<std::string>& Get_ClumpList() const { return _ClumpList; }
  // Appends a new id (empty and repeated ids are ignored).
  void Add_Clump(const std::string& stFB) {
    if (stFB.empty()) return;
    for (auto& s : _ClumpList)
      if (s == stFB) return;
    _ClumpList.push_back(stFB);
  }

 private:
  std::vector<std::string> _ClumpList;
};
