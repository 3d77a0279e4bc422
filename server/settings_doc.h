// The settings document served as "server.txt": the built-in one, or an operator's file
// that is re-read when it changes.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace tts {

// The built-in settings document, compact, keys in their written order.
extern const char* const kBuiltInSettings;

class SettingsDoc {
 public:
  // `path` empty: serve the built-in document.
  explicit SettingsDoc(std::string path) : path_(std::move(path)) {}
  // First load. False with a one-line reason when the file cannot be read or is not a
  // JSON object.
  bool Load(std::string* error);
  // Re-reads the file when its modification time or size changed. A bad new version is
  // refused with an error line; the last good document stays.
  void CheckForChange();
  std::shared_ptr<const std::string> Text() const;

 private:
  bool ReadFile(std::string* text, std::string* error) const;

  std::string path_;
  std::filesystem::file_time_type mtime_{};
  uintmax_t size_ = 0;
  mutable std::mutex mutex_;
  std::shared_ptr<const std::string> text_;
};

}  // namespace tts
