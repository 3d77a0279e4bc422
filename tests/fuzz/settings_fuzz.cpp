// libFuzzer target: the server's settings document. A usable document gives a first main
// stage with sections, and no count or price taken from any document is negative.
#include <cstdlib>

#include "data/json_object.h"
#include "data/setting.h"
#include "fuzz_common.h"

namespace {

void CheckCounts(const ztSetting& s) {
  int counts[] = {s.iMaxHeart, s.NumClump, s.iMinAdsP, s.iMaxAdsP, s.iSharePoint, s.iShareScore};
  for (int c : counts)
    if (c < 0) std::abort();
  if (s.StageData)
    for (const ztStageData& d : *s.StageData)
      if (d.NumStageS < 0 || d.iPointCont < 0 || d.iBoScore < 0 || d.iBoPoint < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzz::Text(data, size);
  // Any JSON value straight into Set_Data (as a stored copy of an older build would be).
  ztSetting raw;
  vqJsonPtr any = vqJsonObject::Create(text, -2, false);
  raw.Set_Data(any.get());
  CheckCounts(raw);

  vqJsonPtr doc = ztSetting::Parse_Document(text);
  if (!doc) return 0;
  ztSetting s;
  s.Set_Data(doc.get());
  CheckCounts(s);
  if (s.NumStage < 1 || !s.StageData || s.StageData->empty() || (*s.StageData)[0].NumStageS < 1)
    std::abort();
  return 0;
}
