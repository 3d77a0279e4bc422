// The game's one link to the social network (through sdk::social): login on demand,
// the player's name record on the game server, the friend list, sharing a screenshot
// to "me/photos", invitations that grow the friend group, and the download queue for
// profile pictures. Outcomes reach the screens as action codes (ZTA_RF_FACEBOOK,
// ZTA_RF_CLUMP, ZTA_RF_FB_SHARE with 1 in dwDa1 when the post went through).
//
// An action that needs a login (share: mode 2, invite: mode 1) is remembered until the
// login has answered; it runs once, or is dropped when the login fails. A login that
// failed or was cancelled is not offered again unless the player asks for an action.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/loop/task.h"
#include "frame/manager.h"

namespace eng {
class TextureWidget;
}
namespace sdk::social {
struct Result;
struct Form;
}  // namespace sdk::social

struct ztFBIcon {
  std::string stFBID;
  eng::TextureWidget* Texture = nullptr;
  bool bDownload = false;
};

class ztFBManager : public ztIManager {
 public:
  // Pictures larger than this are refused (bytes of the answer, pixels a side).
  static constexpr size_t kMaxPictureBytes = 256 * 1024;
  static constexpr int kMaxPictureSide = 256;
  static constexpr const char* kPermissions = "public_profile,publish_actions,user_friends";

  ztFBManager();
  ~ztFBManager() override;

  // Starts the next picture download: one per frame at most, two in flight at most.
  void Update() override;

  // Initialises the SDK once, then logs in when nobody is.
  void Init();
  // Opens the invitation dialog (only while logged in).
  void App_Request();
  // Captures "Camera" and "UI_Camera" as a PNG and posts it with the share message,
  // logging in first when needed. False when no post was started: a post is already
  // out, a camera is missing, or no login could be started.
  bool FB_Post();
  void List_Friends();
  void Logout();

  const std::string& Get_FBID() const { return _stFBID; }
  int Get_Mode() const { return _iMode; }
  void Set_Mode(int iMode) { _iMode = iMode; }
  // True from a share's start until the network has answered it.
  bool Is_Posting() const { return _bPosting; }

  // Shows stFB's picture in Tex now (cached) or once downloaded; the placeholder
  // meanwhile. The last request for a widget wins.
  void Add_IconList(const std::string& stFB, eng::TextureWidget* Tex);
  // Tex shows the placeholder from now on; a download still out for it is not shown.
  void Set_NoImage(eng::TextureWidget* Tex);
  int Get_DLCount() const { return *_DLCount; }
  const std::vector<ztFBIcon>& Get_IconList() const { return _IconList; }

  // "<picture host><id>/picture?type=small", the id encoded as one path segment.
  static std::string Picture_Url(const std::string& stFB);

 private:
  void _CB_Init();
  void _Login();
  void _CB_Login(const sdk::social::Result& r);
  void _On_LoggedIn(const std::string& id, bool bTell);
  void _Login_Failed();
  void _Run_Mode();
  void _CB_Name(const sdk::social::Result& r);
  eng::Task _Url_Str(std::string str);
  void _CB_ListFriends(const sdk::social::Result& r);
  void _CB_AppRequest(const sdk::social::Result& r);
  void _Post_Image();
  void _CB_Post(const sdk::social::Result& r);
  eng::Task _Set_FriendImage(std::string stFB, eng::TextureWidget* Tex);
  void _Action(int iTypeID, int dwDa1 = 0);

  int _iMode = 0;
  bool _bInit = false;
  std::string _stFBID;
  std::string _stFBName;
  std::unique_ptr<sdk::social::Form> _wForm;
  std::shared_ptr<int> _DLCount = std::make_shared<int>(0);  // tasks give their slot back
  bool _bIconDL = false;
  std::vector<ztFBIcon> _IconList;
  size_t _iNextIcon = 0;  // entries before it have all been started
  // The id each widget is to show now, so a late download lands only where it is wanted.
  std::unordered_map<eng::TextureWidget*, std::string> _IconWant;
  bool _bIniting = false, _bLoggingIn = false, _bLoginFailed = false, _bPosting = false;
  // SDK callbacks may come after this manager is gone; they check this first.
  std::shared_ptr<bool> _Alive = std::make_shared<bool>(true);
};
