// What the platform says about the machine: model, graphics device, tick count.
// Any thread (the graphics device name is locked); it calls nothing back.
#pragma once

#include <cstdint>
#include <string>

namespace eng {

// The machine's model name: the firmware's product name where there is one
// (/sys/devices/virtual/dmi/id/product_name), else the operating system's name
// ("Debian GNU/Linux 12 (bookworm)"), else the kernel's ("Linux 6.1.0"). Never empty.
std::string DeviceModel();
// The same rule over the given files (empty path: skip that source).
std::string DeviceModelFrom(const std::string& product_name_file,
                            const std::string& os_release_file);

// A plain name of the graphics device. The renderer sets what it uses; until then (or
// after it sets ""), the kernel driver of the first display card, else "Software renderer".
std::string GraphicsDeviceName();
void SetGraphicsDeviceName(const std::string& name);

// Milliseconds since the system started (CLOCK_BOOTTIME: counts suspended time too).
int64_t SystemTickMs();

}  // namespace eng
