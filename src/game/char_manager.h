// Game flow and points: the manager of a run. Owns the player's progress record, finds
// the pig, starts sections, decides whether a continue is offered and performs it,
// records the end of a run (local records, best score, furthest section, the play log
// for the game server), requests the game-over screen, and pays the ad, share, boss and
// friends-group bonuses.
#pragma once

#include <memory>
#include <string>

#include "frame/manager.h"

class ztCharData;
class ztPlayer;

class ztCharManager : public ztIManager {
 public:
  ztCharManager();
  ~ztCharManager() override;

  // Makes and loads the progress record; finds the pig (hidden in the normal game).
  void Create() override;

  ztCharData* Get_PData() const { return _CharData.get(); }
  ztPlayer* Get_Player() const { return _Player; }
  // The device's user number (0 before the account exists).
  int Get_UID() const;

  // A new run: the continue is unused and the score 0.
  void Reset();
  // Play begins (the "On_PigStart" broadcast, through ztMain): the section caption of
  // the score bar shows again and fades.
  void On_PigStart();
  // The pig died: records the run at the current section.
  void On_PlayerDead();
  // Records the end of a run at (iStageM, iStageS); S -1 counts as the boss section's
  // place, NumStageS - 1.
  void Save_Stage(int iStageM, int iStageS);
  // The game-over screen, 100 ms from now (normal game only).
  void Display_Menu();
  // Loads section (M, S) with full hearts; the pig runs in 500 ms later.
  void Load_Map(int iStageM, int iStageS);

  // Whether the game-over screen offers the video / the points continue.
  bool Check_AdsCont();
  bool Check_PointCont();
  // The run (since the last Reset) raised the best score: the game-over card says so.
  bool Is_NewBest() const { return _bNewBest; }
  // Revives the pig; once per run (the editor switch of the profile lifts the limit).
  void Continue();
  bool Get_Continue() const { return _bContinue; }
  // Counts the runs begun (Reset, Load_Map): a reward belongs to the run it was earned in.
  int Get_Run() const { return _iRun; }

  // Bonuses: each sets the pending points, plays the score bar's coin effect and adds
  // them 300 ms later.
  void Add_SharePoint();
  void Add_AdsPoint();
  void Add_BossPoint();
  void _Add_Point();
  // The friends-group heart, once per player and never above 5 maximum hearts.
  void FB_Clump();

  // The play-log document of a run that ended at (M, S) (S already mapped from -1).
  std::string Make_PlayLog(int iStageM, int iStageS) const;
  // The check text of a play log: the prefix, then uid,pointscore,ms.
  static std::string Check_Text(int iUID, int iPoint, int iScore, int iStageM, int iStageS);

 private:
  bool _Check_Record();
  void _Display_Dead();
  void _Start();
  void _Play_CoinEffect();

  int _iAddPoint = 0;
  ztPlayer* _Player = nullptr;
  std::unique_ptr<ztCharData> _CharData;
  bool _bContinue = false;
  bool _bNewBest = false;  // this run raised the best score
  int _iRun = 0;
};
