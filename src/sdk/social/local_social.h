// The stand-in social-network SDK: speaks HTTP to tumbleton-social through the engine's
// client and shows the network's login and invitation dialogs as overlays. Every
// callback comes from a task on the loop, in a later frame than its call. The login (its
// token and user id) is kept in the game's store, so a later run's Init finds it.
#pragma once

#include <memory>
#include <string>

#include "sdk/social/social_sdk.h"

namespace eng {
class Engine;
class Store;
}  // namespace eng

namespace sdk::social {

struct LocalSettings {
  std::string service_url = "http://127.0.0.1:8471/";  // ends with "/"
  std::string account = "1000000000000001";            // whom the login dialog offers
  double timeout_seconds = 10;
};

class LocalSdk : public Sdk {
 public:
  // The store keeps the login under "sn_user" and "sn_token".
  LocalSdk(eng::Engine& engine, eng::Store& store, LocalSettings settings);
  ~LocalSdk() override;

  void Init(std::function<void()> done) override;
  std::string UserId() const override;
  void LogIn(const std::string& permissions, Callback cb) override;
  void LogOut() override;
  void Graph(const std::string& path, Method method, Callback cb,
             const Form* form = nullptr) override;
  void SendAppRequest(const AppRequest& request, Callback cb) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace sdk::social
