#include "assets/skin_manager.h"

#include "data/char_data.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/render/resources.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "game/map_manager.h"

namespace {

// An atlas loads when one of its sprites is first drawn or animated; the pig and the boss
// are hidden until a run, so their sprite renderers are asked to resolve theirs first.
std::shared_ptr<eng::Sprite> Loaded_Sprite(const char* name) {
  auto& res = eng::ResourceLoader::Global();
  if (auto s = res.FindLoadedSprite(name)) return s;
  if (eng::Scene* scene = ztGameScene())
    for (eng::SpriteRenderer* r : scene->FindComponents<eng::SpriteRenderer>()) {
      r->GetSprite();
      if (auto s = res.FindLoadedSprite(name)) return s;
    }
  return nullptr;
}

}  // namespace

std::string ztSkinManager::Skin_Path(int iSkin) {
  return "Pig/pig_skin_0" + std::to_string(iSkin + 1);
}

std::string ztSkinManager::Boss_Path(int iStage) {
  return "Boss/boss_map_0" + std::to_string(iStage + 1);
}

void ztSkinManager::Create() {
  _PigSkin = Loaded_Sprite("pig_1_1");
  _BossSkin = Loaded_Sprite("boss_01-1");
  // Played directly, no section is loaded through the stage map: a boss section that is
  // active in the scene wears its main stage's sheet all the same.
  ztMain* entry = ztMain::Get_Instance();
  eng::Scene* scene = ztGameScene();
  if (!entry || entry->Mode != 0 || !scene) return;
  for (int m = 0;; m++) {
    eng::Object* stage = scene->Find("Stage_" + std::to_string(m + 1));
    if (!stage) break;
    eng::Object* boss = stage->Child(ztMapManager::Section_Name(m, -1));
    if (stage->ActiveSelf() && boss && boss->ActiveSelf()) {
      Load_BossSkin(m);
      break;
    }
  }
}

// A sheet whose renderer was not in the scene at Create may be by now.
void ztSkinManager::_Find() {
  if (!_PigSkin) _PigSkin = Loaded_Sprite("pig_1_1");
  if (!_BossSkin) _BossSkin = Loaded_Sprite("boss_01-1");
}

void ztSkinManager::Load_Skin() {
  _Find();
  int s = 0;
  if (ztObjectManager* om = ztMain::Get_ObjMgr())
    if (ztCharData* data = om->Get_CharManager()->Get_PData()) {
      s = data->Get_SelSkin();
      if (s < 0 || s >= Common::ZT_NUMSKIN || !data->Check_Skin(s)) s = 0;
    }
  eng::Trace::Event("skin", {{"op", "Load_Skin"}, {"skin", s}});
  _Apply(_PigSkin, Skin_Path(s), "skin");
}

void ztSkinManager::Load_BossSkin(int iStage) {
  _Find();
  eng::Trace::Event("boss_skin", {{"stage_m", iStage}});
  _Apply(_BossSkin, Boss_Path(iStage), "boss_skin");
}

void ztSkinManager::Prefetch_BossSkin(int iStage) {
  eng::ResourceLoader::Global().PrefetchTexture(Boss_Path(iStage));
}

void ztSkinManager::_Apply(const std::shared_ptr<eng::Sprite>& sprite, const std::string& path,
                           const char* ev) {
  if (!sprite || !sprite->texture) {
    eng::Trace::Event(ev, {{"path", path}, {"applied", false}, {"why", "no sprite"}});
    return;
  }
  std::shared_ptr<eng::Texture> src = eng::ResourceLoader::Global().LoadTexture(path);
  if (!src) {
    eng::Trace::Event(ev, {{"path", path}, {"applied", false}, {"why", "no texture"}});
    return;
  }
  bool ok = _Copy(*src, *sprite->texture);
  eng::Trace::Event(ev, {{"path", path}, {"applied", ok}});
}

bool ztSkinManager::_Copy(const eng::Texture& Src, eng::Texture& Dest) {
  if (&Src == &Dest) return true;
  if (Src.Width() != Dest.Width() || Src.Height() != Dest.Height()) {
    eng::LogWarning("skin " + Src.Name() + " is " + std::to_string(Src.Width()) + "x" +
                    std::to_string(Src.Height()) + ", the sheet " + Dest.Name() + " " +
                    std::to_string(Dest.Width()) + "x" + std::to_string(Dest.Height()) +
                    ": not applied");
    return false;
  }
  if (!Dest.SetPixels(Src.Pixels())) return false;
  Dest.Apply();
  return true;
}
