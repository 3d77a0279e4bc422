/*
 * Turns the command line into an AppOptions in one pass from left to right. Each argument is split
 * into a flag and an optional inline value, then handled by a chain of comparisons; flags that the
 * chain does not name are looked up in a table that maps them to config keys. The first error ends
 * the pass and is returned as the line to print, with the earlier flags already stored. Rules
 * about flags that exclude each other are checked after the pass, so their order on the command
 * line does not matter.
 */
#include "app/options.h"

#include <charconv>
#include <string_view>

#include "app/social_calls.h"
#include "engine/render/draw_system.h"

namespace {

// Succeeds only when the whole text is one number that fits T. "12x" fails because reading stops
// before the end, and a number too large for T fails through the error code. from_chars skips no
// spaces and takes no leading plus, and for an unsigned T no minus.
template <class T>
bool ParseNumber(std::string_view s, T& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

struct SettingFlag {
  const char* flag;
  const char* key;
};

// Flags that just set a config key. A new one needs a row here and its line in UsageText, but no
// branch in ParseOptions.
constexpr SettingFlag kSettingFlags[] = {
    {"--server", "server_url"},
    {"--log-server", "log_server_url"},
    {"--picture-host", "picture_host"},
    {"--ad-video-unit", "ad_video_unit"},
    {"--ad-banner-unit", "ad_banner_unit"},
    {"--check-prefix", "check_prefix"},
    {"--social", "social_url"},
    {"--social-account", "social_account"},
    {"--social-timeout", "social_timeout"},
};

}  // namespace

const char* UsageText() {
  return "usage: tumbleton [--headless] [--frames N] [--seed N] [--data-dir DIR]\n"
         "                 [--server URL] [--log-server URL] [--picture-host URL]\n"
         "                 [--ad-video-unit ID] [--ad-banner-unit ID] [--check-prefix TEXT]\n"
         "                 [--ads KEY=VALUE]...   ad stand-ins: a_fill=no_fill, video_ms=3000, "
         "...\n"
         "                 [--social URL] [--social-account ID] [--social-timeout SECONDS]\n"
         "                 [--social-calls init,login,name,friends,invite,photo,logout]\n"
         "                 [--trace FILE] [--scene FILE] [--content DIR] [--config FILE]\n"
         "                 [--frame-times FILE]   each frame's main-thread milliseconds\n"
         "                 [--screenshot FILE@SECONDS]... [--input SCRIPT]\n"
         "                 [--direct SECTION]   play one section at once (\"Tilemap1_3\")\n"
         "                 [--record FILE] [--replay FILE]\n"
         "                 [--check [--solution FILE] [--beam N]]   (with --direct or --scene)\n";
}

std::string ParseOptions(int argc, const char* const* argv, AppOptions& out) {
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    std::string_view flag = arg;
    std::optional<std::string_view> inline_value;
    // Splits at the first "=" only, so "--ads=video_ms=3000" gives the flag "--ads" and the value
    // "video_ms=3000". An argument without leading dashes stays whole.
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
      flag = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
    }
    std::string error;
    // The flag's value: after "=", or the next argument.
    auto value = [&](std::string_view& v) {
      if (inline_value) {
        v = *inline_value;
        return true;
      }
      if (i + 1 >= argc) {
        error = "tumbleton: " + std::string(flag) + " needs a value";
        return false;
      }
      // Moves the outer loop's index too, so the value is not read again as a flag.
      v = argv[++i];
      return true;
    };
    // For switches: "--check=1" is an error rather than a silent yes.
    auto flag_only = [&] {
      if (inline_value) error = "tumbleton: " + std::string(flag) + " takes no value";
      return !inline_value;
    };
    std::string_view v;
    if (flag == "--headless") {
      if (flag_only()) out.headless = true;
    } else if (flag == "--check") {
      if (flag_only()) out.check = true;
    } else if (flag == "--beam") {
      int n = 0;
      if (value(v)) {
        // The default in AppOptions stays unless the number is in range: 128 is taken, 129 is an
        // error.
        if (ParseNumber(v, n) && n >= 1 && n <= 128)
          out.beam = n;
        else
          error = "tumbleton: --beam expects a whole number from 1 to 128, not '" + std::string(v) +
                  "'";
      }
    } else if (flag == "--help" || flag == "-h") {
      if (flag_only()) out.help = true;
    } else if (flag == "--frames") {
      int64_t n = 0;
      if (value(v)) {
        // 0 is allowed and differs from leaving the flag out, which keeps the optional empty.
        if (ParseNumber(v, n) && n >= 0)
          out.frames = n;
        else
          error = "tumbleton: --frames expects a whole number, not '" + std::string(v) + "'";
      }
    } else if (flag == "--seed") {
      uint64_t n = 0;
      if (value(v)) {
        // The type is unsigned, so "-1" is refused rather than wrapped to a huge seed.
        if (ParseNumber(v, n))
          out.seed = n;
        else
          error = "tumbleton: --seed expects a whole number, not '" + std::string(v) + "'";
      }
    } else if (flag == "--social-calls") {
      if (value(v)) error = Parse_Social_Calls(std::string(v), out.social_calls);
    } else if (flag == "--screenshot") {
      if (value(v)) {
        std::string file;
        double at = 0;
        // Parsed here only to refuse a bad request early. The text itself is kept, and
        // Media::Request_Screenshots parses it again with the same function.
        if (eng::ParseScreenshotRequest(v, file, at))
          out.screenshots.emplace_back(v);
        else
          error = "tumbleton: --screenshot expects FILE@SECONDS, not '" + std::string(v) + "'";
      }
    } else if (flag == "--ads") {
      if (value(v)) {
        size_t eq = v.find('=');
        // The key must not be empty, but the value may be: "video_ms=" stores an empty text.
        if (eq == std::string_view::npos || eq == 0)
          error = "tumbleton: --ads expects KEY=VALUE, not '" + std::string(v) + "'";
        else
          out.ads.emplace_back(std::string(v.substr(0, eq)), std::string(v.substr(eq + 1)));
      }
    } else if (flag == "--data-dir" || flag == "--trace" || flag == "--scene" ||
               flag == "--content" || flag == "--config" || flag == "--input" ||
               flag == "--record" || flag == "--replay" || flag == "--solution" ||
               flag == "--direct" || flag == "--frame-times") {
      if (value(v)) {
        // Catches "--trace=" as well as an empty next argument. In AppOptions an empty text means
        // the flag was not given, so it cannot be a value here.
        if (v.empty()) {
          error = "tumbleton: " + std::string(flag) + " needs a value";
        } else {
          std::string s(v);
          if (flag == "--data-dir") out.data_dir = s;
          if (flag == "--trace") out.trace = s;
          if (flag == "--scene") out.scene = s;
          if (flag == "--content") out.content_dir = s;
          if (flag == "--config") out.config = s;
          if (flag == "--input") out.input = s;
          if (flag == "--record") out.record = s;
          if (flag == "--replay") out.replay = s;
          if (flag == "--solution") out.solution = s;
          if (flag == "--direct") out.direct = s;
          if (flag == "--frame-times") out.frame_times = s;
        }
      }
    } else {
      const SettingFlag* setting = nullptr;
      for (auto& s : kSettingFlags)
        if (flag == s.flag) setting = &s;
      if (!setting) return "tumbleton: unknown flag " + std::string(flag);
      // Unlike the paths above, an empty value is kept, so "--server=" adds "server_url" with an
      // empty text. Repeated flags add further entries in command-line order.
      if (value(v)) out.settings.emplace_back(setting->key, std::string(v));
    }
    if (!error.empty()) return error;
  }
  if (!out.record.empty() && !out.replay.empty())
    return "tumbleton: --record and --replay do not go together";
  // A check makes its own moves, so a source of input or a recording of one is refused.
  if (out.check && (!out.record.empty() || !out.replay.empty() || !out.input.empty()))
    return "tumbleton: --check plays by itself; leave out --record, --replay and --input";
  if (!out.replay.empty() && !out.input.empty())
    return "tumbleton: --replay brings its own input; leave out --input";
  return "";
}
