// Where the game's data lives. The executable sets the content folder once; loaders
// resolve relative paths against it.
#pragma once

#include <string>
#include <string_view>

namespace eng {

void SetContentDir(std::string dir);
const std::string& ContentDir();
// `relative` under the content folder; an absolute path is returned as it is.
std::string ContentPath(std::string_view relative);

}  // namespace eng
