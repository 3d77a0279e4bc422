/*
 * Checks settings text and stores it in the single shared ztConfig. Load_File reads a file and
 * passes its text to Load_Text, which walks the JSON object and hands each text value to Set. Set
 * tests a value before it writes the field, so a refused one changes nothing. Problems travel up
 * as error lines, and a bad entry does not stop the ones after it.
 */
#include "frame/config.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/core/file.h"

namespace {

bool IsUrlKey(std::string_view key) {
  return key == "server_url" || key == "log_server_url" || key == "picture_host" ||
         key == "social_url";
}

}  // namespace

ztConfig& ztConfig::Get() {
  static ztConfig config;
  return config;
}

// Set does not consult this list: a new setting needs a branch there as well as a name here.
const std::vector<std::string>& ztConfig::Keys() {
  static const std::vector<std::string> keys{"server_url",    "log_server_url", "picture_host",
                                             "ad_video_unit", "ad_banner_unit", "check_prefix",
                                             "social_url",    "social_account", "social_timeout"};
  return keys;
}

std::string ztConfig::Set(std::string_view key, std::string_view value) {
  std::string v(value);
  if (IsUrlKey(key)) {
    bool empty_ok = key == "log_server_url";
    // An empty log address is stored, since Log_Url then falls back to server_url. The other
    // addresses fail the scheme test when empty, so v.back() below has a character to read.
    if (v.empty() && empty_ok) {
      log_server_url.clear();
      return "";
    }
    if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
      return std::string(key) + ": expected an http:// or https:// address, not '" + v + "'";
    // Request formats append paths straight to the base.
    if (v.back() != '/') v += '/';
    if (key == "server_url") server_url = v;
    if (key == "log_server_url") log_server_url = v;
    if (key == "picture_host") picture_host = v;
    if (key == "social_url") social_url = v;
    return "";
  }
  if (key == "check_prefix") {
    if (v.size() != 11) return "check_prefix: expected 11 characters, not '" + v + "'";
    check_prefix = v;
    return "";
  }
  if (key == "social_timeout") {
    char* end = nullptr;
    double t = std::strtod(v.c_str(), &end);
    // strtod stops at the first character it cannot use, so "10s" leaves end short of the text's
    // end and is refused. Writing !(t > 0) turns away NaN along with 0 and negatives.
    if (v.empty() || end != v.c_str() + v.size() || !(t > 0) || t > 600)
      return "social_timeout: expected seconds from 0 to 600, not '" + v + "'";
    social_timeout = t;
    return "";
  }
  if (key == "social_account") {
    bool digits =
        !v.empty() && v.size() <= 20 && v.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) return "social_account: expected a social id (digits), not '" + v + "'";
    social_account = v;
    return "";
  }
  if (key == "ad_video_unit" || key == "ad_banner_unit") {
    if (v.empty()) return std::string(key) + ": expected a unit id";
    (key == "ad_video_unit" ? ad_video_unit : ad_banner_unit) = v;
    return "";
  }
  return "unknown setting '" + std::string(key) + "'";
}

bool ztConfig::Load_Text(std::string_view text, const std::string& source,
                         std::vector<std::string>& errors) {
  // With exceptions off, malformed text gives a discarded value, which is_object() rejects like an
  // array or a number.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!doc.is_object()) {
    errors.push_back(source + ": expected a JSON object of settings");
    return false;
  }
  bool ok = true;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    // The ad stand-ins' block: the application hands it to them.
    if (it.key() == "ads") continue;
    // Numbers must be quoted too: "social_timeout": 10 is reported, "social_timeout": "10" is
    // taken.
    if (!it->is_string()) {
      errors.push_back(source + ": " + it.key() + ": expected a text");
      ok = false;
      continue;
    }
    // Accepted entries stay applied even when another one makes the result false.
    std::string e = Set(it.key(), it->get<std::string>());
    if (!e.empty()) {
      errors.push_back(source + ": " + e);
      ok = false;
    }
  }
  return ok;
}

bool ztConfig::Load_File(const std::string& path, std::vector<std::string>& errors) {
  auto text = eng::ReadFile(path);
  if (!text) {
    errors.push_back(path + ": cannot read the settings file");
    return false;
  }
  return Load_Text(*text, path, errors);
}
