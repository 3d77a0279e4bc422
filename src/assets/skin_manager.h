// Pig and boss skins: the pig's and the boss's animation frames are cut from one sheet
// each; a skin overwrites the sheet's pixels with those of another texture of the same
// size, so every frame shows it at once and the animations stay as they are.
#pragma once

#include <memory>
#include <string>

#include "frame/manager.h"

namespace eng {
struct Sprite;
class Texture;
}  // namespace eng

class ztSkinManager : public ztIManager {
 public:
  // Finds the loaded sprites "pig_1_1" and "boss_01-1" (either may be absent).
  void Create() override;
  // The selected pig skin ("Pig/pig_skin_0{s+1}"), before a run starts. A selected skin
  // that is not owned wears skin 0.
  void Load_Skin();
  // The boss sheet of main stage iStage, counted from 0 ("Boss/boss_map_0{iStage+1}").
  void Load_BossSkin(int iStage);
  // Starts decoding that sheet ahead (off the loop), so Load_BossSkin finds its pixels
  // ready; what Load_BossSkin does is the same either way.
  void Prefetch_BossSkin(int iStage);

  // Writes the full-size pixels of Src into Dest and commits them. A Src of another size
  // is refused with one warning (copying it would overrun the sheet): false, Dest as it was.
  static bool _Copy(const eng::Texture& Src, eng::Texture& Dest);

  // The resource paths, for the trace and the tests.
  static std::string Skin_Path(int iSkin);
  static std::string Boss_Path(int iStage);

 private:
  // Loads `path` and copies it into the sheet of `sprite`; what happened goes to the trace.
  void _Apply(const std::shared_ptr<eng::Sprite>& sprite, const std::string& path, const char* ev);
  void _Find();

  std::shared_ptr<eng::Sprite> _PigSkin;
  std::shared_ptr<eng::Sprite> _BossSkin;
};
