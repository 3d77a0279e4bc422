/*
 * Ties a uniquely named folder to the lifetime of an object.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tt {

TempDir::TempDir() {
  char name[] = "/tmp/tt-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("cannot make a temporary folder");
  path_ = name;
}

TempDir::~TempDir() {
  // Passing an error_code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tt
