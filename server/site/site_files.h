// The files of a built web page, served from one folder: paths are resolved inside it only
// (no "..", no absolute or encoded escapes, no symbolic link that leads out), answers carry
// their content type, a validator and the cross-origin isolation fields, and compressible
// files go gzipped to clients that accept it. Safe to call from several I/O threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/http_server.h"

namespace tts::site {

// The content type of a file name by its extension (application/octet-stream when unknown).
const char* ContentType(std::string_view name);

// Whether an Accept-Encoding field accepts gzip (a "gzip" or "*" token whose q is not 0).
bool AcceptsGzip(std::string_view accept_encoding);

// The site-relative file a request target names, or nullopt with the refusal's status
// (400 for a malformed or escaping target). "/" and paths ending in "/" name index.html.
// Only syntax: symbolic links are checked when the file is opened.
std::optional<std::string> TargetPath(std::string_view target, int* status);

class Site {
 public:
  // Opens the folder; nullptr with a reason when it is not a readable folder.
  static std::unique_ptr<Site> Open(const std::filesystem::path& root, std::string* error);
  HttpResponse Answer(const HttpRequest& request);

 private:
  explicit Site(std::filesystem::path root) : root_(std::move(root)) {}
  struct Cached {
    uintmax_t size = 0;
    int64_t mtime_ns = 0;
    std::shared_ptr<const std::string> body, gzipped;  // gzipped: null until asked, or if larger
    bool gzip_tried = false;
  };
  std::filesystem::path root_;  // canonical
  std::mutex mutex_;
  std::unordered_map<std::string, Cached> cache_;  // by canonical path
};

}  // namespace tts::site
