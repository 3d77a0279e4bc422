// --social-calls: makes social-network SDK calls at start, one after another (each when
// the one before has answered), so the platform can be tried and tested through the
// real executable before any screen uses it. The SDK traces every answer.
//
//   init, login, name, friends, invite (the "app_non_users" invitation), photo (a
//   small PNG with a message), logout
#pragma once

#include <string>
#include <vector>

namespace eng {
class Engine;
}

// Splits "login,invite"; "" or the one line naming a call that does not exist.
std::string Parse_Social_Calls(const std::string& list, std::vector<std::string>& out);
// Starts the calls on the engine's loop.
void Start_Social_Calls(eng::Engine& engine, std::vector<std::string> calls);
