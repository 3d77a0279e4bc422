// A fresh folder under /tmp for one test, removed with everything in it at the end.
#pragma once

#include <string>

namespace tt {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing slash ("/tmp/tt-XXXXXX").
  const std::string& Path() const { return path_; }
  // Path() + "/" + name (nothing is created).
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tt
