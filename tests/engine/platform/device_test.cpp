/*
 * Checks the device queries: a model name with fallbacks, a graphics name that can be overridden,
 * and a millisecond tick. Exact names are expected only where the test supplies them; values from
 * the real machine need only be non-empty or close.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/platform/device.h"
#include "support/temp_dir.h"

namespace {

struct ModelCase {
  const char* name;
  const char* product_name;  // file contents; nullptr: no such file
  const char* os_release;
  const char* want;  // nullptr: the kernel's name (not fixed here)
};

TEST(Device, ModelFallsBackInOrder) {
  // Whitespace alone counts as no firmware name, and PRETTY_NAME wins even when NAME comes before
  // it.
  const ModelCase cases[] = {
      {"firmware", "ThinkPad X1 Carbon\n", "PRETTY_NAME=\"Debian\"\n", "ThinkPad X1 Carbon"},
      {"blank_firmware", "  \n", "NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"no_firmware", nullptr, "NAME='Arch Linux'\n", "Arch Linux"},
      {"nothing_readable", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // A new directory for each row keeps a nullptr file truly absent, as nothing remains from the
    // row before.
    tt::TempDir dir;
    std::string product = dir.File("product_name"), os = dir.File("os-release");
    if (c.product_name) std::ofstream(product) << c.product_name;
    if (c.os_release) std::ofstream(os) << c.os_release;
    std::string model = eng::DeviceModelFrom(product, os);
    if (c.want) {
      EXPECT_EQ(model, c.want) << c.name;
    } else {
      EXPECT_FALSE(model.empty()) << c.name;
    }
    EXPECT_EQ(model.find('\n'), std::string::npos) << c.name;
  }
  EXPECT_FALSE(eng::DeviceModelFrom("", "").empty());
  EXPECT_FALSE(eng::DeviceModel().empty());
}

TEST(Device, GraphicsNameCanBeSetByTheRenderer) {
  std::string fallback = eng::GraphicsDeviceName();
  EXPECT_FALSE(fallback.empty());
  eng::SetGraphicsDeviceName("llvmpipe (LLVM 15.0.6, 256 bits)");
  EXPECT_EQ(eng::GraphicsDeviceName(), "llvmpipe (LLVM 15.0.6, 256 bits)");
  // An empty name drops the override, which also stops it from leaking into later tests in the
  // process.
  eng::SetGraphicsDeviceName("");
  EXPECT_EQ(eng::GraphicsDeviceName(), fallback);
}

// The tick count is the time since boot, as /proc/uptime also reports it.
TEST(Device, TickCountIsTimeSinceBoot) {
  double uptime_s = 0;
  std::ifstream("/proc/uptime") >> uptime_s;
  int64_t tick = eng::SystemTickMs();
  ASSERT_GT(uptime_s, 0);
  // The two clocks are read at slightly different moments, so 2 seconds of slack is allowed: an
  // uptime of 100.25 accepts ticks from 98250 to 102250.
  EXPECT_NEAR(static_cast<double>(tick), uptime_s * 1000, 2000);
  EXPECT_GE(eng::SystemTickMs(), tick);
}

}  // namespace
