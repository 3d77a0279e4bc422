// Direct play: a level designer's way to try one section. Switches the loaded scene to
// Mode 0 with only that section (and its stage) active, before the first frame.
#pragma once

#include <string>
#include <vector>

namespace eng {
class Scene;
}

// Every section tile map under the scene's "Stage_{n}" objects, in scene order.
std::vector<std::string> ztSection_Names(eng::Scene& scene);
// "" when done, else the line to print (an unknown name lists the sections there are).
std::string ztDirect_Play(eng::Scene& scene, const std::string& name);
