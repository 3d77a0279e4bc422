/*
 * Reads the machine's names from small system files, uname and a sysfs link. A source that is
 * absent or fails gives an empty string, which is the signal to try the next one, ending in a
 * fixed text. The model and the fallback graphics name are worked out on first use and kept in
 * function statics, while the name set from outside can change at any time and is guarded by a
 * mutex.
 */
#include "engine/platform/device.h"

#include <sys/utsname.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace eng {
namespace {

std::string Trim(std::string s) {
  const char* space = " \t\r\n";
  size_t b = s.find_first_not_of(space);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(space);
  return s.substr(b, e - b + 1);
}

std::string FirstLine(const std::string& path) {
  if (path.empty()) return "";
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return Trim(line);
}

// PRETTY_NAME, else NAME, of an os-release file; quotes around the value removed.
std::string OsName(const std::string& path) {
  if (path.empty()) return "";
  std::ifstream in(path);
  std::string line, pretty, name;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    // The length test keeps front() and back() off an empty value and leaves a lone quote as it
    // is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (key == "PRETTY_NAME") pretty = value;
    if (key == "NAME") name = value;
  }
  // Chosen after the whole file is read, since NAME may come before PRETTY_NAME; a repeated key
  // keeps its last value.
  return pretty.empty() ? name : pretty;
}

std::string KernelName() {
  utsname u{};
  if (uname(&u) != 0) return "";
  return Trim(std::string(u.sysname) + " " + u.release);
}

std::string DriverOfFirstCard() {
  std::error_code ec;
  auto target = std::filesystem::read_symlink("/sys/class/drm/card0/device/driver", ec);
  // The last component of the link target is the driver's name: ".../drivers/i915" gives "i915".
  return ec ? "" : target.filename().string();
}

std::mutex g_graphics_mutex;
std::string g_graphics_name;

}  // namespace

std::string DeviceModelFrom(const std::string& product_name_file,
                            const std::string& os_release_file) {
  std::string model = FirstLine(product_name_file);
  if (model.empty()) model = OsName(os_release_file);
  if (model.empty()) model = KernelName();
  if (model.empty()) model = "Unknown device";
  return model;
}

std::string DeviceModel() {
  static const std::string model =
      DeviceModelFrom("/sys/devices/virtual/dmi/id/product_name", "/etc/os-release");
  return model;
}

std::string GraphicsDeviceName() {
  {
    // The lock ends with this block, so the sysfs lookup below runs without holding it.
    std::lock_guard<std::mutex> lock(g_graphics_mutex);
    if (!g_graphics_name.empty()) return g_graphics_name;
  }
  static const std::string fallback = [] {
    std::string driver = DriverOfFirstCard();
    return driver.empty() ? std::string("Software renderer") : driver;
  }();
  return fallback;
}

void SetGraphicsDeviceName(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_graphics_mutex);
  g_graphics_name = Trim(name);
}

int64_t SystemTickMs() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  // Widened before multiplying so the product is 64-bit; 12 s and 345678901 ns give 12345.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace eng
