// Stage map screen (form 200): each main stage as a row of section icons joined by path
// pieces, the furthest progress animated once, the stages not reached locked, and the
// friends' pictures at the main stage each has reached. A row opens the warp screen.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "frame/common.h"
#include "screens/form_base.h"

class ztFormMap : public ztIFormBase {
 public:
  ztFormMap();
  void On_Visible() override;
  // 200: back to the title; 202, 212, 222, 232: open that main stage.
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;
  // ZTA_RF_FRIEND: the friends' progress came, so their pictures are placed again.
  void On_Action(int iTypeID, int dwDa1, const std::string& str) override;

  // Friends as (main stage, social id), in list order: their pictures replace the ones
  // placed before. At most ten per main stage; a main stage the map has no row for is
  // clamped into it with a warning.
  void Place_Friends(const std::vector<std::pair<int, std::string>>& friends);

 private:
  using Slots = std::array<eng::Animation*, Common::ZT_MAXSECTION>;

  // Fills the icon and path tables from the settings; again whenever the settings' stage
  // counts differ from those the tables were filled with (they may come after the map
  // was first shown).
  void _Init();
  void _Check_Lock();
  void _Refresh_Path();
  void _Refresh_Friend(bool bAgain);
  void _Set_Icon(int iStageM, const std::string& stFB);
  void _On_Button(int iStageM);
  // The stage counts as the tables would be filled now: per main stage the section
  // count, -1 without stage data.
  std::vector<int> _Shape() const;
  // Main stages the map's tables hold now (the settings' count, at most ZT_MAXSTAGE).
  int _Stages() const;

  bool _bInit = false;
  bool _bFriend = false;
  std::array<int, Common::ZT_MAXSTAGE> _FrIndex{};
  std::array<Slots, Common::ZT_MAXSTAGE> _Anim{};
  std::array<Slots, Common::ZT_MAXSTAGE> _Path{};
  std::vector<int> _InitShape;
};
