// The player's social circle: the friends the network lists, with their progress in this
// game as the game server reports it, and the group ("clump") of invited friends, kept
// in the store under "clump" as a JSON array of ids ("null" when empty).
#pragma once

#include <string>
#include <vector>

#include "data/json_object.h"
#include "engine/loop/task.h"
#include "frame/manager.h"

struct ztFriend {
  int iScore = 0;
  int iStageS = 0;
  int iStageM = 0;
  std::string stFB;
  std::string stFBName;
};

class ztFriendManager : public ztIManager {
 public:
  // friend/show is asked for at most this many ids at a time (the request target of
  // one request for every friend grows past what a server accepts).
  static constexpr size_t kBatch = 100;

  // Loads the group from the store; a text that is not an array gives an empty group.
  void Create() override;

  // A friend from the network's list: empty, "0", malformed and repeated ids are skipped
  // (the first name seen stays).
  void Add_Friend(const std::string& stFB, const std::string& stFBName);
  // Forgets every friend (another account logged in).
  void Clear_Friends() { _FriendList.clear(); }
  // Fetches every friend's progress, kBatch ids a request, then tells the screens
  // (ZTA_RF_FRIEND), also after a failure. Nothing at all without friends.
  eng::Task Load_FriendData();
  // Starts Load_FriendData on the entry behaviour.
  void Start_Load_FriendData();

  // An invited friend joins the group once; empty and malformed ids are skipped.
  void Add_Clump(const std::string& stFB);
  void Save_Clump();

  const std::vector<ztFriend>& Get_FriendList() const { return _FriendList; }
  const std::vector<std::string>& Get_ClumpList() const { return _ClumpList; }

  // [{"id":...},...] for the friends from `first`, at most kBatch of them, and the
  // request "{0}friend/show?j={1}" that asks for them.
  std::string Friend_Json(size_t first) const;
  std::string Friend_Url(size_t first) const;

 private:
  void _Set_FriendData(const vqJsonObject& f);

  vqJsonPtr _CluJson = vqJsonObject::Create();
  std::vector<std::string> _ClumpList;
  std::vector<ztFriend> _FriendList;
};
