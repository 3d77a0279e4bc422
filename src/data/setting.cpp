#include "data/setting.h"

#include <string>

#include "data/json_object.h"
#include "engine/net/http.h"
#include "engine/store/store.h"
#include "engine/util/text.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"

namespace {

// A settings document is only usable as an object; anything else (an error page served
// with a success status, a truncated body) must not replace the last good copy.
vqJsonPtr ParseDocument(const std::string& text) {
  if (text.empty()) return nullptr;
  auto j = vqJsonObject::Create(text, -2, false);
  return j && j->IsObject() ? j : nullptr;
}

}  // namespace

void ztStageData::Set_Data(const vqJsonObject* j) {
  if (j == nullptr) return;
  if (j->HasField("num_s")) NumStageS = j->Get_Integer("num_s", 0);
  if (j->HasField("p_cont")) iPointCont = j->Get_Integer("p_cont", 0);
  if (j->HasField("b_score")) iBoScore = j->Get_Integer("b_score", 0);
  if (j->HasField("b_point")) iBoPoint = j->Get_Integer("b_point", 0);
}

std::optional<ztSetting::Fixed_Document>& ztSetting::Fixed_Source() {
  static std::optional<Fixed_Document> source;
  return source;
}

std::function<void(const std::string&)>& ztSetting::On_Document() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

eng::Task ztSetting::Load_Data() {
  if (std::optional<Fixed_Document> fixed = Fixed_Source()) {
    co_await eng::NextFrame{};
    co_await eng::Until{fixed->ready};
    if (On_Document()) On_Document()(fixed->text);
    vqJsonPtr j = ParseDocument(fixed->text);
    Set_Data(j.get());
    co_return;
  }
  auto request = co_await eng::HttpGet(Common::ZT_SERVER_FILE());
  ztTraceHttp(*request);
  vqJsonPtr j;
  std::string text;
  if (!request->HasError()) {
    j = ParseDocument(request->Text());
    if (j) {
      text = request->Text();
      eng::Store::Default().SetString("s_data", text);
    }
  }
  // Failed request or unusable answer: the last good copy, then the built-in document.
  if (!j) {
    text = eng::Store::Default().GetString("s_data");
    j = ParseDocument(text);
  }
  if (!j) {
    text = Common::ZT_SERVER_DATA;
    j = vqJsonObject::Create(text, -2, false);
  }
  if (On_Document()) On_Document()(text);
  Set_Data(j.get());
}

void ztSetting::Set_Data(const vqJsonObject* j) {
  if (j == nullptr) return;
  if (j->HasField("ads")) iAds = j->Get_Integer("ads", 0);
  if (j->HasField("ads_type")) iAdsType = j->Get_Integer("ads_type", 0);
  if (j->HasField("max_heart")) iMaxHeart = j->Get_Integer("max_heart", 0);
  if (j->HasField("num_c")) NumClump = j->Get_Integer("num_c", 0);
  if (j->HasField("min_a")) iMinAdsP = j->Get_Integer("min_a", 0);
  if (j->HasField("max_a")) iMaxAdsP = j->Get_Integer("max_a", 0);
  if (j->HasField("sh_p")) iSharePoint = j->Get_Integer("sh_p", 0);
  if (j->HasField("sh_s")) iShareScore = j->Get_Integer("sh_s", 0);
  // A non-string "fb_msg" has no text; it means the built-in message like the empty one.
  if (j->HasField("fb_msg")) stFBMsg = j->Get_String("fb_msg", std::string()).value_or("");

  if (j->HasField("stage")) {
    if (auto stage = j->Get_Object("stage")) {
      // A "stage" that is no container has no entries (Count -1): an empty table.
      NumStage = stage->Count() < 0 ? 0 : stage->Count();
      StageData.emplace(static_cast<size_t>(NumStage));
      for (int i = 0; i < NumStage; i++) {
        vqJsonPtr entry = (*stage)[i];
        (*StageData)[static_cast<size_t>(i)].Set_Data(entry.get());
      }
    }
  }
  if (j->HasField("skin")) SkinData = j->Get_Object("skin");
}

ztStageData* ztSetting::Get_StageData(int iStageM) {
  // Also reported when the table has not been loaded yet: the caller finds none either way.
  bool in_range = iStageM >= 0 && iStageM < NumStage && StageData &&
                  iStageM < static_cast<int>(StageData->size());
  if (!in_range) {
    if (ztObjectManager* om = ztMain::Get_ObjMgr())
      om->Error_Log(eng::FormatText("Load Stage data {0} error", {std::to_string(iStageM)}));
    return nullptr;
  }
  return &(*StageData)[static_cast<size_t>(iStageM)];
}
