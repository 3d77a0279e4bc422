#include "data/setting.h"

#include "engine/core/log.h"
#include "engine/net/http.h"
#include "frame/common.h"
#include "frame/events.h"

eng::Task ztSetting::Load_Data() {
  auto request = co_await eng::HttpGet(Common::ZT_SERVER_FILE());
  ztTraceHttp(*request);
  if (request->HasError())
    eng::LogInfo("settings download failed: " + request->Error());
  else
    eng::LogInfo("settings downloaded: " + std::to_string(request->Text().size()) + " bytes");
}
