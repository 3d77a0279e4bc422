/*
 * Looks up two labels, the heart icons and the player once in Start and keeps plain pointers to
 * them; Update then copies the points, score and hearts from the player's data into those widgets.
 * A widget that was not found stays null and is skipped on its own, but without a player or its
 * data the whole update is skipped.
 */
#include "game/score_hud.h"

#include <cstdio>
#include <vector>

#include "data/char_data.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/ui/widget.h"
#include "game/player.h"

namespace {

template <class T>
T* Find_Widget(const eng::Object* self, const std::string& Name) {
  if (eng::Object* child = self->Child(Name)) return child->Get<T>();
  std::vector<T*> below;
  self->GetAllInChildren<T>(below, true);
  for (T* w : below)
    if (w->GetObject()->Name() == Name) return w;
  if (eng::Scene* scene = self->GetScene())
    for (T* w : scene->FindComponents<T>())
      if (w->GetObject()->Name() == Name && !w->GetObject()->Destroyed()) return w;
  // A local line only: a missing widget of the display is not worth a server report.
  eng::LogError("Don't find in resources " + Name);
  return nullptr;
}

}  // namespace

ztPlayer* ztScore::_Find_Player() const {
  eng::Scene* scene = GetObject()->GetScene();
  if (!scene) return nullptr;
  auto players = scene->FindComponents<ztPlayer>();
  return players.empty() ? nullptr : players.front();
}

eng::Label* ztScore::_Find_Label(const std::string& Name) const {
  return Find_Widget<eng::Label>(GetObject(), Name);
}

eng::SpriteWidget* ztScore::_Find_Sprite(const std::string& Name) const {
  return Find_Widget<eng::SpriteWidget>(GetObject(), Name);
}

void ztScore::Start() {
  _Point = _Find_Label("LA_01001");
  _Score = _Find_Label("LA_01002");
  for (size_t i = 0; i < _Heart.size(); i++) {
    char name[16];
    // Index 0 gives PN_01001 and index 5 gives PN_01006.
    std::snprintf(name, sizeof name, "PN_%05d", 1001 + static_cast<int>(i));
    _Heart[i] = _Find_Sprite(name);
  }
  _Player = _Find_Player();
}

void ztScore::Update() {
  if (!_Player || !_Player->Get_PData()) return;
  ztCharData* data = _Player->Get_PData();
  if (_Point) _Point->SetText(std::to_string(data->Get_Point()));
  if (_Score) _Score->SetText(std::to_string(data->Get_Score()));
  _Refresh_Heart();
}

// Update has already checked _Player and its data, so both are used here without a test; a new
// caller must check them first.
void ztScore::_Refresh_Heart() {
  ztCharData* data = _Player->Get_PData();
  int hearts = data->Get_Heart();
  // Capped at the six slots of _Heart, so a maximum of 8 still indexes only 0 to 5. With a maximum
  // of 4 and 2 hearts, icons 0 and 1 are enabled, 2 and 3 disabled.
  int shown = data->Get_MaxHeart() < 6 ? data->Get_MaxHeart() : 6;
  // Icons from the maximum on are the score bar's to show or hide.
  for (int i = 0; i < shown; i++) {
    eng::SpriteWidget* icon = _Heart[static_cast<size_t>(i)];
    if (icon) icon->Sprite = i < hearts ? "heart_enable" : "heart_disable";
  }
}
