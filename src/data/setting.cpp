#include "data/setting.h"

#include <string>
#include <utility>
#include <vector>

#include "data/json_object.h"
#include "engine/core/log.h"
#include "engine/net/http.h"
#include "engine/store/store.h"
#include "engine/util/text.h"
#include "frame/common.h"
#include "frame/events.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"

namespace {

// Texts from the server that are kept in the store are bounded.
constexpr size_t kMaxDocumentBytes = 64 * 1024;

// A settings document is only usable as an object whose stage table gives a first main
// stage with at least one section; anything else (an error page served with a success
// status, a truncated body, "stage": [] or "four") must neither be applied nor replace the
// last good copy: the game would have nothing to play on later offline starts.
vqJsonPtr Usable_Document(const std::string& text) {
  if (text.empty() || text.size() > kMaxDocumentBytes) return nullptr;
  auto j = vqJsonObject::Create(text, -2, false);
  if (!j || !j->IsObject()) return nullptr;
  vqJsonPtr stage = j->Get_Object("stage");
  if (!stage || stage->Count() < 1) return nullptr;
  vqJsonPtr first = (*stage)[0];
  if (!first || !first->IsObject()) return nullptr;
  if (first->HasField("num_s") && first->Get_Integer("num_s", 0) < 1) return nullptr;
  return j;
}

const vqJsonObject& BuiltIn() {
  static const vqJsonPtr doc = vqJsonObject::Create(Common::ZT_SERVER_DATA, -2, false);
  return *doc;
}

// A count or price below 0 reads as the built-in document's value (or the start value
// when it has none); the names go into `negative` for one warning a document.
int NonNegative(const vqJsonObject& j, const char* key, const vqJsonObject* fallback, int start,
                std::vector<std::string>& negative, const std::string& where = "") {
  int v = j.Get_Integer(key, 0);
  if (v >= 0) return v;
  negative.push_back(where + key);
  return fallback && fallback->HasField(key) ? fallback->Get_Integer(key, 0) : start;
}

std::vector<std::string>& Negatives() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void ztStageData::Set_Data(const vqJsonObject* j) {
  Set_Data(j, nullptr);
}

void ztStageData::Set_Data(const vqJsonObject* j, const vqJsonObject* fallback,
                           const std::string& where) {
  if (j == nullptr) return;
  std::vector<std::string>& neg = Negatives();
  if (j->HasField("num_s")) NumStageS = NonNegative(*j, "num_s", fallback, NumStageS, neg, where);
  if (j->HasField("p_cont"))
    iPointCont = NonNegative(*j, "p_cont", fallback, iPointCont, neg, where);
  if (j->HasField("b_score")) iBoScore = NonNegative(*j, "b_score", fallback, iBoScore, neg, where);
  if (j->HasField("b_point")) iBoPoint = NonNegative(*j, "b_point", fallback, iBoPoint, neg, where);
}

vqJsonPtr ztSetting::Parse_Document(const std::string& text) {
  return Usable_Document(text);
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
    vqJsonPtr j = Usable_Document(fixed->text);
    Set_Data(j.get());
    co_return;
  }
  auto request = co_await eng::HttpGet(Common::ZT_SERVER_FILE());
  ztTraceHttp(*request);
  vqJsonPtr j;
  std::string text;
  if (!request->HasError()) {
    j = Usable_Document(request->Text());
    if (j) {
      text = request->Text();
      eng::Store::Default().SetString("s_data", text);
    }
  }
  // Failed request or unusable answer: the last good copy, then the built-in document.
  if (!j) {
    text = eng::Store::Default().GetString("s_data");
    j = Usable_Document(text);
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
  const vqJsonObject& base = BuiltIn();
  std::vector<std::string>& neg = Negatives();
  neg.clear();
  auto count = [&](const char* key, int& field) {
    if (j->HasField(key)) field = NonNegative(*j, key, &base, field, neg);
  };
  if (j->HasField("ads")) iAds = j->Get_Integer("ads", 0);
  if (j->HasField("ads_type")) iAdsType = j->Get_Integer("ads_type", 0);
  count("max_heart", iMaxHeart);
  count("num_c", NumClump);
  count("min_a", iMinAdsP);
  count("max_a", iMaxAdsP);
  count("sh_p", iSharePoint);
  count("sh_s", iShareScore);
  // A non-string "fb_msg" has no text; it means the built-in message like the empty one.
  if (j->HasField("fb_msg")) stFBMsg = j->Get_String("fb_msg", std::string()).value_or("");

  if (j->HasField("stage")) {
    if (auto stage = j->Get_Object("stage")) {
      const vqJsonPtr base_stage = base.Get_Object("stage");
      // A "stage" that is no container has no entries (Count -1): an empty table.
      NumStage = stage->Count() < 0 ? 0 : stage->Count();
      StageData.emplace(static_cast<size_t>(NumStage));
      for (int i = 0; i < NumStage; i++) {
        vqJsonPtr entry = (*stage)[i];
        vqJsonPtr fallback;
        if (base_stage) fallback = std::as_const(*base_stage)[i];
        (*StageData)[static_cast<size_t>(i)].Set_Data(entry.get(), fallback.get(),
                                                      "stage " + std::to_string(i) + " ");
      }
    }
  }
  if (j->HasField("skin")) {
    SkinData = j->Get_Object("skin");
    // A negative price would pay the player for a skin: the built-in prices instead.
    bool negative_price = false;
    for (int i = 0; SkinData && i < SkinData->Count(); i++)
      if (vqJsonPtr price = (*SkinData)[i];
          price && ((price->IsInteger() && price->n < 0) || (price->IsFloat() && price->f < 0)))
        negative_price = true;
    if (negative_price) {
      neg.push_back("skin");
      SkinData = base.Get_Object("skin");
    }
  }
  if (!neg.empty()) {
    std::string names;
    for (const std::string& n : neg) names += (names.empty() ? "" : ", ") + n;
    eng::LogWarning("settings: negative values read as the built-in ones: " + names);
    neg.clear();
  }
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
