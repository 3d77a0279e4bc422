// Fixture accounts from a folder: accounts.json and the pictures it names.
//
//   {"Player": "ID", "Accounts": [{"Id": "ID", "Name": "...", "Plays": true,
//     "Friend": true, "Picture": "pictures/ID.png", "Score": 0, "StageM": 0, "StageS": 0}]}
//
// Every account but the player is the player's friend unless "Friend" is false. Score and
// stages are the game progress that tools/seed-server gives the accounts that play.
#pragma once

#include <string>
#include <vector>

#include "server/social/social_store.h"

namespace tts::social {

struct FixtureSet {
  std::string player;
  std::vector<Fixture> friends;    // the player first, then the friends
  std::vector<Fixture> strangers;  // accounts that are nobody's friend
  std::string default_picture;     // pictures/default.png, "" when absent
};

// False with one line per problem in *error.
bool ReadFixtures(const std::string& dir, FixtureSet* out, std::string* error);

}  // namespace tts::social
