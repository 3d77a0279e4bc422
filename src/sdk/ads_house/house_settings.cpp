/*
 * Keeps the adverts' load times, fills, video length and event order in one shared object, set by
 * key and text or from a JSON block. Load turns each JSON value into text and passes it to Set, so
 * both routes meet the same checks. Set returns a message for a value it refuses, and Load
 * collects these under the name of their source.
 */
#include "sdk/ads_house/house_settings.h"

#include <charconv>

namespace sdk::ads {
namespace {

// Writes `out` only when the whole text is a number in range: "250" is taken, "250ms" is refused
// because parsing stops at the m, and an overflow is refused through ec.
std::string SetMs(std::string_view key, std::string_view v, int& out) {
  int n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < 0 || n > 600000)
    return std::string(key) + ": expected milliseconds from 0 to 600000, not '" + std::string(v) +
           "'";
  out = n;
  return "";
}

std::string SetFill(std::string_view key, std::string_view v, Fill& out) {
  if (v == "fill")
    out = Fill::Served;
  else if (v == "no_fill")
    out = Fill::NoFill;
  else if (v == "error")
    out = Fill::Error;
  else
    return std::string(key) + ": expected fill, no_fill or error, not '" + std::string(v) + "'";
  return "";
}

}  // namespace

HouseSettings& Settings() {
  static HouseSettings settings;
  return settings;
}

// These names must stay in step with the branches in Set and the keys in Save.
const std::vector<std::string>& HouseSettings::Keys() {
  static const std::vector<std::string> keys{"a_load_ms", "a_fill",         "b_load_ms",
                                             "b_fill",    "banner_load_ms", "banner_fill",
                                             "video_ms",  "a_events"};
  return keys;
}

std::string HouseSettings::Set(std::string_view key, std::string_view v) {
  if (key == "a_load_ms") return SetMs(key, v, video_a.load_ms);
  if (key == "b_load_ms") return SetMs(key, v, video_b.load_ms);
  if (key == "banner_load_ms") return SetMs(key, v, banner.load_ms);
  if (key == "a_fill") return SetFill(key, v, video_a.fill);
  if (key == "b_fill") return SetFill(key, v, video_b.fill);
  if (key == "banner_fill") return SetFill(key, v, banner.fill);
  if (key == "video_ms") {
    // Parses into a copy, so "300", which SetMs accepts, is refused here without touching the
    // current length.
    int ms = video_ms;
    std::string e = SetMs(key, v, ms);
    if (e.empty() && ms < 500) return "video_ms: a video runs at least 500 ms";
    if (e.empty()) video_ms = ms;
    return e;
  }
  if (key == "a_events") {
    if (v != "rewarded_first" && v != "closed_first")
      return "a_events: expected rewarded_first or closed_first, not '" + std::string(v) + "'";
    rewarded_first = v == "rewarded_first";
    return "";
  }
  return "ads: unknown setting '" + std::string(key) + "'";
}

// Writes the same keys and words that Set accepts, so Load can read the result back.
nlohmann::json HouseSettings::Save() const {
  auto fill = [](Fill f) {
    return f == Fill::Served ? "fill" : f == Fill::NoFill ? "no_fill" : "error";
  };
  return {{"a_load_ms", video_a.load_ms},
          {"a_fill", fill(video_a.fill)},
          {"b_load_ms", video_b.load_ms},
          {"b_fill", fill(video_b.fill)},
          {"banner_load_ms", banner.load_ms},
          {"banner_fill", fill(banner.fill)},
          {"video_ms", video_ms},
          {"a_events", rewarded_first ? "rewarded_first" : "closed_first"}};
}

bool HouseSettings::Load(const nlohmann::json& block, const std::string& source,
                         std::vector<std::string>& errors) {
  if (!block.is_object()) {
    errors.push_back(source + ": ads: expected an object of settings");
    return false;
  }
  bool ok = true;
  // A bad entry is reported and the loop goes on, so the good entries take effect even when the
  // result is false.
  for (auto it = block.begin(); it != block.end(); ++it) {
    // Integers and strings are treated alike: 250 and "250" give the same text. Other values are
    // dumped as JSON, so 2.5 reaches Set as "2.5" and is refused as a time.
    std::string value;
    if (it->is_number_integer())
      value = std::to_string(it->get<long long>());
    else if (it->is_string())
      value = it->get<std::string>();
    else
      value = it->dump();
    std::string e = Set(it.key(), value);
    if (!e.empty()) {
      errors.push_back(source + ": " + e);
      ok = false;
    }
  }
  return ok;
}

}  // namespace sdk::ads
