/*
 * Keeps the settings as one JSON text, read from a file or, when the path is empty, taken from the
 * built-in copy. Load sets the text, and CheckForChange replaces it when the file's time or size
 * differs and the new content is a JSON object. Text hands out a shared pointer, so a reader keeps
 * its document while another takes its place. The mutex guards text, time and size but is not held
 * while the file is read.
 */
#include "server/settings_doc.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/log.h"

namespace tts {

const char* const kBuiltInSettings =
    R"({"ads":1,"ads_type":0,"max_heart":4,"num_c":35,"min_a":4,"max_a":6,"sh_p":3,"sh_s":100,)"
    R"("skin":[0,100,200,300],"stage":[{"num_s":4,"b_point":20,"p_cont":5},)"
    R"({"num_s":5,"b_point":30,"p_cont":10},{"num_s":5,"b_point":40,"p_cont":15},)"
    R"({"num_s":5,"b_point":50,"p_cont":20}]})";

bool SettingsDoc::ReadFile(std::string* text, std::string* error) const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    *error = "cannot read settings file " + path_;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    *error = "cannot read settings file " + path_;
    return false;
  }
  *text = ss.str();
  // `text` is already overwritten when this check fails, so callers pass a scratch string.
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *error = "settings file " + path_ + " is not a JSON object";
    return false;
  }
  return true;
}

bool SettingsDoc::Load(std::string* error) {
  if (path_.empty()) {
    std::lock_guard lock(mutex_);
    text_ = std::make_shared<const std::string>(kBuiltInSettings);
    return true;
  }
  std::error_code ec;
  // Taken before reading, so a write during the read shows up as a change at the next check.
  auto mtime = std::filesystem::last_write_time(path_, ec);
  auto size = std::filesystem::file_size(path_, ec);
  std::string text;
  if (!ReadFile(&text, error)) return false;
  std::lock_guard lock(mutex_);
  mtime_ = mtime;
  size_ = size;
  text_ = std::make_shared<const std::string>(std::move(text));
  return true;
}

void SettingsDoc::CheckForChange() {
  if (path_.empty()) return;
  std::error_code ec1, ec2;
  auto mtime = std::filesystem::last_write_time(path_, ec1);
  auto size = std::filesystem::file_size(path_, ec2);
  {
    std::lock_guard lock(mutex_);
    if (!ec1 && !ec2 && mtime == mtime_ && size == size_) return;
    // Remember what we looked at so a bad file is reported once, not every poll.
    if (ec1 && mtime_ == std::filesystem::file_time_type{}) return;
    // A file whose time can't be read is kept as the default time, which the test above recognises
    // on later polls.
    mtime_ = ec1 ? std::filesystem::file_time_type{} : mtime;
    size_ = ec2 ? 0 : size;
  }
  std::string text, error;
  if (!ReadFile(&text, &error)) {
    LogError(error + "; still serving the last good settings");
    return;
  }
  std::lock_guard lock(mutex_);
  text_ = std::make_shared<const std::string>(std::move(text));
  LogInfo("settings file " + path_ + " reloaded");
}

std::shared_ptr<const std::string> SettingsDoc::Text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

}  // namespace tts
