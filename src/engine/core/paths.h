// Where the game's data lives. eng::SetUp (engine/loop/setup.h) sets the content folder,
// together with the resource loader's search; loaders resolve relative paths against it.
// Main thread only, set before the first load; it calls nothing back.
#pragma once

#include <string>
#include <string_view>

namespace eng {

void SetContentDir(std::string dir);
const std::string& ContentDir();
// `relative` under the content folder; an absolute path is returned as it is.
std::string ContentPath(std::string_view relative);

}  // namespace eng
