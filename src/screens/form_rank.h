// Ranking screen (form 1500): the player's best score and furthest stage, the ten best
// local runs, and the world ranking from the game server's "rank.txt": places 1 to 3 on
// podiums, places 4 to 99 in rows copied once from a template. Every ranked place shows
// its player's picture, or the "no_image" placeholder for a player without a social id,
// and a seal on it when the server verified the run (the entry's "verified" field).
#pragma once

#include <memory>
#include <vector>

#include "data/json_object.h"
#include "engine/loop/task.h"
#include "screens/form_base.h"

struct ztRank {
  ztRank(eng::TextureWidget* tex, eng::Object* obj) : Texture(tex), Object(obj) {}
  eng::TextureWidget* Texture;
  eng::Object* Object;
};

class ztFormRank : public ztIFormBase {
 public:
  // Finds the templates and the placeholder and builds all rows (hidden).
  ztFormRank();
  void On_Visible() override;
  // 1500: back to the title screen.
  bool On_ButtonClick(eng::Button* Button, int iFID, bool& bSound) override;

  // The ranking document applied to the podiums and rows (tests feed it directly).
  void Refresh_Rank(const vqJsonObject& doc) { _Refresh_Rank(doc); }
  const std::vector<ztRank>& Get_List() const { return _List; }
  const std::vector<eng::Object*>& Get_Record() const { return _Record; }

 private:
  void _Duplicate();
  eng::Task _Load_Rank();
  void _Refresh_Rank(const vqJsonObject& doc);
  void _Refresh_Record();
  void _Set_Picture(const vqJsonObject& e, eng::TextureWidget* tex);

  std::shared_ptr<eng::Texture> _Image;
  eng::Object* _WI1520P = nullptr;
  eng::Object* _WI1541P = nullptr;
  std::vector<ztRank> _List;
  std::vector<eng::Object*> _Record;
};
