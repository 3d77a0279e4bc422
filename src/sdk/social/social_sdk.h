// The social-network SDK as the game sees it. The game talks only to this interface;
// the stand-in in this folder speaks HTTP to tumbleton-social, and a real network's SDK
// would sit behind the same calls.
//
// Threads: every call is made on the game loop, and every callback arrives on the game
// loop in a later frame, never inside the call that started it. A callback's Result
// lives only for the call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sdk::social {

// What a call gives back: an error text (absent when the call succeeded) and a result
// text (JSON as the network sent it, escape sequences untouched).
struct Result {
  std::optional<std::string> error;
  std::string text;
};
using Callback = std::function<void(const Result&)>;

// An HTTP form for a graph POST: text fields and data fields (a file with its name and
// content type), sent as multipart/form-data in the order added.
struct Form {
  struct Field {
    std::string name, value;
    bool is_data = false;
    std::string file_name, content_type;
  };
  void AddText(const std::string& name, const std::string& value) {
    fields.push_back({name, value, false, "", ""});
  }
  void AddData(const std::string& name, const std::string& bytes, const std::string& file_name,
               const std::string& content_type) {
    fields.push_back({name, bytes, true, file_name, content_type});
  }
  std::vector<Field> fields;
};

enum class Method { Get, Post };

// An app request (invitation). Empty lists and an absent maximum mean "none".
struct AppRequest {
  std::string message;
  std::vector<std::string> to;       // recipients chosen beforehand
  std::vector<std::string> filters;  // e.g. "app_non_users"
  std::vector<std::string> exclude;
  std::optional<int> max_recipients;
  std::string data;
  std::string title;
};

class Sdk {
 public:
  virtual ~Sdk() = default;
  // Initialises once; `done` arrives on the loop when the SDK is ready.
  virtual void Init(std::function<void()> done) = 0;
  // The logged-in user's id, empty when nobody is logged in.
  virtual std::string UserId() const = 0;
  // Asks the player to log in with `permissions` (comma-separated). The result text
  // holds "user_id" on success.
  virtual void LogIn(const std::string& permissions, Callback cb) = 0;
  virtual void LogOut() = 0;
  // A graph request: `path` with its query ("me?fields=name"), GET or POST (with `form`).
  virtual void Graph(const std::string& path, Method method, Callback cb,
                     const Form* form = nullptr) = 0;
  // Shows the invitation dialog; the result text holds "request" and "to", or
  // "cancelled".
  virtual void SendAppRequest(const AppRequest& request, Callback cb) = 0;
};

// The SDK the game uses: set by the application at start-up (tests set their own).
// Without one, Instance() is a silent SDK whose calls all fail with "no social network".
Sdk& Instance();
void SetInstance(std::unique_ptr<Sdk> sdk);

}  // namespace sdk::social
