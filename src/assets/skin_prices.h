// Skin prices from the settings' skin list: entry k is the price of skin k in points.
#pragma once

#include <optional>

class ztSetting;

// The price of skin iSkin, or none when it is not for sale. A missing list, or one with
// fewer than ZT_NUMSKIN entries (a document without "skin", or before server.txt is in),
// gives way to the built-in document's list. A negative or non-integer entry makes that
// skin not for sale (a negative price would add points), with one warning.
std::optional<int> ztSkin_Price(const ztSetting* setting, int iSkin);
