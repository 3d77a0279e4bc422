// Server-tunable settings and the per-main-stage table. Made once per start by the object
// manager, which starts the download task at once; until it ends every field holds its
// start value. Other code reads the public fields directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/json_object.h"
#include "engine/loop/task.h"

class ztStageData {
 public:
  int NumStageS = 4;    // "num_s": ordinary sections of the main stage
  int iBoScore = 10;    // "b_score": score per hit on the boss
  int iBoPoint = 10;    // "b_point": points for beating the boss
  int iPointCont = 15;  // "p_cont": price of a points continue

  // Takes the fields present in one "stage" entry.
  void Set_Data(const vqJsonObject* j);
  // The same; a negative value reads as `fallback`'s (the built-in entry) and is noted for
  // the settings' one warning, named "<where><key>".
  void Set_Data(const vqJsonObject* j, const vqJsonObject* fallback, const std::string& where = "");
};

class ztSetting {
 public:
  int iAds = 1;           // "ads": 0 hides the banner
  int iAdsType = 0;       // "ads_type": 0 tries ad SDK B first, else ad SDK A
  int NumStage = 4;       // entries of "stage"
  int NumClump = 30;      // "num_c": group size for the bonus heart
  int iMaxHeart = 4;      // "max_heart": cap of the heart capacity
  int iMinAdsP = 3;       // "min_a"
  int iMaxAdsP = 5;       // "max_a"
  int iSharePoint = 3;    // "sh_p"
  int iShareScore = 100;  // "sh_s"
  // "fb_msg": empty means the built-in share message (also when it is not a text).
  std::string stFBMsg;
  vqJsonPtr SkinData;  // "skin": prices by skin number; may be absent
  std::optional<std::vector<ztStageData>> StageData;  // "stage": absent until loaded

  // The download task: fetches "server.txt"; when the request fails, or the answer is not
  // a JSON object with a playable stage table (or is over 64 KiB), uses the copy stored
  // under "s_data", else the built-in document. Only a usable answer is stored.
  eng::Task Load_Data();
  // Takes the fields present in j; nothing when j is absent.
  void Set_Data(const vqJsonObject* j);
  // The document a settings text gives when it is usable (see Load_Data), else none.
  static vqJsonPtr Parse_Document(const std::string& text);
  // Stage data of main stage iStageM, or none (reported through the error log).
  ztStageData* Get_StageData(int iStageM);

  // Replays. A fixed document: Load_Data downloads nothing, waits from the next frame
  // until `ready` answers true and takes `text`. Cleared by setting none.
  struct Fixed_Document {
    std::string text;
    std::function<bool()> ready;
  };
  static std::optional<Fixed_Document>& Fixed_Source();
  // Called with the text of every document Load_Data takes (a recording keeps it).
  static std::function<void(const std::string&)>& On_Document();
};
