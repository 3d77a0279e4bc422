// The player's progress record: points, the run's score and hearts, best score, furthest
// stage, skins and the linked social account. One instance, owned by the game flow.
// Most fields live in the key-value store under fixed short keys; run-only changes stay
// in memory until Save_Data.
#pragma once

#include <memory>
#include <string>

class vqJsonObject;
using vqJsonPtr = std::shared_ptr<vqJsonObject>;

class ztCharData {
 public:
  ztCharData();
  ~ztCharData();
  ztCharData(const ztCharData&) = delete;
  ztCharData& operator=(const ztCharData&) = delete;

  int Get_Point() const { return _iPoint; }
  int Get_Score() const { return _iScore; }
  int Get_Heart() const { return _iHeart; }
  int Get_MaxHeart() const { return _iMaxHeart; }
  int Get_MaxScore() const { return _iMaxScore; }
  int Get_SelSkin() const { return _iSelSkin; }
  int Get_ShowPath() const { return _iShowPath; }
  int Get_MaxStageM() const { return _iMaxStageM; }
  int Get_MaxStageS() const { return _iMaxStageS; }
  const std::string& Get_FB() const { return _stFB; }
  const std::string& Get_FBName() const { return _stFBName; }
  int Get_FBSave() const { return _iFBSave; }
  int Get_FBClump() const { return _iFBClump; }

  // In memory only.
  void Add_Point() { _iPoint += 1; }
  void Add_Point(int iPoint) { _iPoint += iPoint; }
  void Add_Score(int iScore) { _iScore += iScore; }
  void Sub_Score(int iScore);  // not below 0
  void Clear_Score() { _iScore = 0; }
  void Add_Heart();  // not above the capacity
  void Sub_Heart();  // not below 0
  void Set_Heart(int iHeart) { _iHeart = iHeart; }
  void Full_Heart() { _iHeart = _iMaxHeart; }
  void Set_MaxScore();  // best score = run score when the run is better
  // Furthest stage reached; iMaxS -1 (a boss section) keeps the section on a new stage.
  // Always marks the path as new to show.
  void Set_MaxStage(int iMaxM, int iMaxS);
  // Capacity + 1, capped at the server setting iMaxHeart.
  void Add_MaxHeart();
  // The same with the cap given (Add_MaxHeart reads it from the settings).
  void Add_MaxHeart(int iSettingMax);

  // Stored at once.
  void Sub_Point(int iPoint);  // not below 0; writes "point"
  void Save_Point();
  void Clear_ShowPath();
  void Set_SelSkin(int iSelSkin);
  void Add_Skin(int iSkin);  // appends even when owned already; writes "skin"
  // Pays iPrice points and adds the skin, both in one store transaction (a crash between
  // two writes could give the skin for nothing or take the points for nothing). False,
  // with nothing changed, when the points do not reach the price or the store failed.
  bool Buy_Skin(int iSkin, int iPrice);
  void Set_FB(const std::string& stFB);          // an empty id also resets "fb_save" to 0
  void Set_FBName(const std::string& stFBName);  // also sets "fb_save" to 1
  void Set_FBClump();

  // Skin 0 is always owned.
  bool Check_Skin(int iSkin) const;

  void Load_Data();
  void Save_Data();

 private:
  int _iPoint = 0;
  int _iHeart = 3;
  int _iMaxHeart = 3;
  int _iScore = 0;
  int _iMaxScore = 0;
  int _iMaxStageM = 0;
  int _iMaxStageS = 0;
  int _iSelSkin = 0;
  int _iShowPath = 0;
  std::string _stFB;
  std::string _stFBName;
  int _iFBSave = 0;
  int _iFBClump = 0;
  vqJsonPtr _Skin;  // owned skins beyond 0; absent until loaded
};
