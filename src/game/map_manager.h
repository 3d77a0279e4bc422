// Stage map: which section is played, which part of the scene is visible, the step to
// the next section when the pig walks out, and the endless background of boss maps.
//
// Scene layout it expects: "Stage_1".."Stage_N" (N = NumStage), each with direct
// children "Tilemap{M}_{S}" per section, "Tilemap{M}_B" for the boss and any "Canvas";
// each boss map holds pieces "Tilemap1", "Tilemap2", ... with a ztTileMove, the first
// being the lead-in.
#pragma once

#include <string>
#include <vector>

#include "frame/manager.h"

namespace eng {
class Object;
}
class ztTileMove;
class ztStageData;

class ztMapManager : public ztIManager {
 public:
  int Get_StageM() const { return _iStageM; }
  int Get_StageS() const { return _iStageS; }
  // Stage data of the current main stage, or none (the settings report it).
  ztStageData* Get_StageData();

  // Finds the stage objects; in the normal game hides them all, in direct play takes
  // the current section from the tile map the scene has active.
  void Create() override;
  // Makes section (M, S) current (S -1: the boss section), shows it and resets it.
  void Load_Map(int iStageM, int iStageS);
  // Hides every stage object.
  void Clear_Stage();
  // Goes on to the next section and readies the pig 100 ms later.
  void On_StageEnd();
  // Once a second of game time: moves boss pieces that left the screen behind the last.
  void Fixed_Update() override;

  const std::vector<ztTileMove*>& Get_TileList() const { return _TileList; }
  const std::vector<eng::Object*>& Get_Stages() const { return _Stage; }

  // "Tilemap{M+1}_{S+1}", or "Tilemap{M+1}_B" for S -1.
  static std::string Section_Name(int iStageM, int iStageS);
  // The section index a child name of stage iStageM stands for (-1 for "_B"), or
  // kNoSection.
  static constexpr int kNoSection = -2;
  static int Section_Index(int iStageM, const std::string& stName);

 private:
  void _Ready();
  ztTileMove* _Find_TileMap(eng::Object* p, const std::string& stName);
  void _Direct_Boss();
  // Where the camera looks: wider and left of centre in a boss section, else as built.
  void _Set_Camera(bool bBoss);
  static constexpr float kBossCameraX = -0.45f;
  static constexpr float kBossCameraSize = 5.6f;
  void _Load_BossMap();
  float _Get_MaxLocX();

  int _iTime = 0;
  int _iStageM = 0;
  int _iStageS = 0;
  std::vector<eng::Object*> _Stage;
  std::vector<ztTileMove*> _TileList;
};
