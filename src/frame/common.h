// The game's named constants: server addresses, the built-in settings document, the
// version, form ids, action codes, platform codes, table sizes and the broadcast
// messages. The server addresses are deployment settings (ztConfig).
#pragma once

#include <string>

#include "data/rank_size.h"
#include "frame/config.h"

class Common {
 public:
  // Base URLs, each ending with "/".
  static const std::string& ZT_LOG_URL() { return ztConfig::Get().Log_Url(); }
  static const std::string& ZT_SERVER_URL() { return ztConfig::Get().server_url; }
  static std::string ZT_RANK_FILE() { return ZT_SERVER_URL() + "rank.txt"; }
  static std::string ZT_SERVER_FILE() { return ZT_SERVER_URL() + "server.txt"; }

  // Settings used when none were ever downloaded.
  static constexpr const char* ZT_SERVER_DATA =
      R"({"ads":1,"ads_type":0,"max_heart":4,"num_c":35,"min_a":4,"max_a":6,"sh_p":3,)"
      R"("sh_s":100,"skin":[0,100,200,300],"stage":[{"num_s":4,"b_point":20,"p_cont":5},)"
      R"({"num_s":5,"b_point":30,"p_cont":10},{"num_s":5,"b_point":40,"p_cont":15},)"
      R"({"num_s":5,"b_point":50,"p_cont":20}]})";
  static constexpr const char* ZT_VERSION = "0.7.3";

  static constexpr int ZT_ANDROID_VERSION = 1;
  static constexpr int ZT_WIDTH = 480;
  static constexpr int ZT_HEIGHT = 800;
  static constexpr int ZT_NUMSKIN = 4;
  static constexpr int ZT_MAXSTAGE = 5;
  static constexpr int ZT_MAXSECTION = 6;
  static constexpr int ZT_MAXSTR = 15;
  static constexpr int ZT_MAX_RANK = kRankSize;
  static constexpr int ZT_MAX_RECORD = 10;

  // Platform codes; this build reports ZT_ANDROID.
  static constexpr int ZT_WIN = 1;
  static constexpr int ZT_IPHONE = 2;
  static constexpr int ZT_ANDROID = 3;
  static constexpr int ZT_WEBGL = 4;

  // Form ids; a form's widgets are numbered upwards from its id.
  static constexpr int ZT_FORM_MENU = 0;
  static constexpr int ZT_FORM_SKIN = 100;
  static constexpr int ZT_FORM_MAP = 200;
  static constexpr int ZT_FORM_SCORE = 1000;
  static constexpr int ZT_FORM_READY = 1100;
  static constexpr int ZT_FORM_PUSH = 1200;
  static constexpr int ZT_FORM_DANGER = 1300;
  static constexpr int ZT_FORM_WIN = 1400;
  static constexpr int ZT_FORM_RANK = 1500;
  static constexpr int ZT_FORM_DEAD = 10100;
  static constexpr int ZT_FORM_WARP = 10200;
  static constexpr int ZT_FORM_SECTION = 10300;
  static constexpr int ZT_FORM_UNLOCK = 10400;
  static constexpr int ZT_FORM_CALL = 10500;
  static constexpr int ZT_FORM_END = 10600;
  static constexpr int ZT_FORM_BLANK = 11000;
  // Volumes, fullscreen, resume countdown, reduced motion and keys.
  static constexpr int ZT_FORM_SETTINGS = 10700;

  // Action codes, handed by the screen manager to every screen.
  static constexpr int ZTA_RF_CLUMP = 1;
  static constexpr int ZTA_RF_FACEBOOK = 2;
  static constexpr int ZTA_RF_PUSH = 3;
  static constexpr int ZTA_RF_FRIEND = 4;
  static constexpr int ZTA_RF_FB_SHARE = 5;
  static constexpr int ZTA_RF_UID = 6;

  // Broadcast messages to scene behaviours.
  static constexpr const char* ZT_MSG_RESET = "On_Reset";
  static constexpr const char* ZT_MSG_PIG_READY = "On_PigReady";
  static constexpr const char* ZT_MSG_PIG_START = "On_PigStart";
  static constexpr const char* ZT_MSG_STOP = "On_Stop";
  static constexpr const char* ZT_MSG_CONTINUE = "On_Continue";
  static constexpr const char* ZT_MSG_PIG_WIN = "On_PigWin";
};
