/*
 * Loads a folder of accounts into a FixtureSet: reads accounts.json whole, checks its shape, then
 * turns each entry into a Fixture and files it under friends or strangers. The first problem stops
 * the load with a message in *error. By then *out may hold part of the accounts, so it is meant
 * for use after a true result.
 */
#include "server/social/fixtures.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/social/multipart.h"
#include "server/social/social_routes.h"

namespace tts::social {
namespace {

bool ReadAll(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

}  // namespace

bool ReadFixtures(const std::string& dir, FixtureSet* out, std::string* error) {
  std::string text;
  std::string path = dir + "/accounts.json";
  if (!ReadAll(path, &text)) {
    *error = "cannot read " + path;
    return false;
  }
  // Parsing without exceptions: broken JSON gives a discarded value, which is not an object and so
  // meets the same refusal as a wrong shape.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.value("Player", nlohmann::json()).is_string() ||
      !doc.value("Accounts", nlohmann::json()).is_array()) {
    *error = path + ": expected an object with \"Player\" and \"Accounts\"";
    return false;
  }
  out->player = doc["Player"].get<std::string>();
  // No error when missing: the picture is optional, and a failed open leaves the string as it was.
  ReadAll(dir + "/pictures/default.png", &out->default_picture);
  bool found_player = false;
  for (const auto& a : doc["Accounts"]) {
    if (!a.is_object() || !a.value("Id", nlohmann::json()).is_string() ||
        !a.value("Name", nlohmann::json()).is_string()) {
      *error = path + ": every account needs a text \"Id\" and \"Name\"";
      return false;
    }
    Fixture f;
    f.account.id = a["Id"].get<std::string>();
    f.account.name = a["Name"].get<std::string>();
    f.account.plays = a.value("Plays", false);
    if (!IsSocialId(f.account.id)) {
      *error = path + ": malformed id '" + f.account.id + "'";
      return false;
    }
    if (auto pic = a.value("Picture", std::string()); !pic.empty()) {
      std::string png;
      if (pic.find("..") != std::string::npos || !ReadAll(dir + "/" + pic, &png) || !IsPng(png)) {
        *error = path + ": " + f.account.id + ": picture " + pic + " is not a readable PNG";
        return false;
      }
      f.picture = std::move(png);
    }
    bool player = f.account.id == out->player;
    found_player = found_player || player;
    // The player goes to the front wherever it is listed, and its "Friend" is not looked at: with
    // player 3, accounts 1, 2, 3 become 3, 1, 2.
    if (player)
      out->friends.insert(out->friends.begin(), std::move(f));
    else if (a.value("Friend", true))
      out->friends.push_back(std::move(f));
    else
      out->strangers.push_back(std::move(f));
  }
  if (!found_player) {
    *error = path + ": the player " + out->player + " is not among the accounts";
    return false;
  }
  return true;
}

}  // namespace tts::social
