/*
 * Holds the one SDK the game talks to, starting with a silent one that never logs in and fails its
 * requests through a task, a frame after the call.
 */
#include "sdk/social/social_sdk.h"

#include "engine/core/trace.h"
#include "engine/loop/engine.h"

namespace sdk::social {
namespace {

// Fails every call in the next frame, so callers see the same order as with a network.
class SilentSdk : public Sdk {
 public:
  void Init(std::function<void()> done) override {
    Later([done] {
      eng::Trace::Event("social", {{"call", "init"}, {"ok", true}, {"user_id", ""}});
      if (done) done();
    });
  }
  std::string UserId() const override { return ""; }
  void LogIn(const std::string&, Callback cb) override { Fail("login", std::move(cb)); }
  void LogOut() override {}
  void Graph(const std::string&, Method, Callback cb, const Form*) override {
    Fail("graph", std::move(cb));
  }
  void SendAppRequest(const AppRequest&, Callback cb) override {
    Fail("app_request", std::move(cb));
  }

 private:
  static void Later(std::function<void()> fn) {
    eng::Engine* e = eng::Engine::Current();
    // Without a running engine there is no later frame, so the callback is dropped.
    if (!e) return;
    auto pending = std::make_shared<std::function<void()>>(std::move(fn));
    // No owner is given, so the functions passed in must not capture the SDK object; they hold
    // only the callback and literals.
    e->Tasks().Start(Run(pending), nullptr);
  }
  static eng::Task Run(std::shared_ptr<std::function<void()>> fn) {
    co_await eng::NextFrame{};
    (*fn)();
  }
  static void Fail(const char* call, Callback cb) {
    Later([call, cb] {
      eng::Trace::Event("social", {{"call", call}, {"ok", false}, {"error", "no social network"}});
      if (cb) cb(Result{std::string("no social network"), ""});
    });
  }
};

// Built on first use, so Instance() works before anything has been set.
std::unique_ptr<Sdk>& Slot() {
  static std::unique_ptr<Sdk> sdk = std::make_unique<SilentSdk>();
  return sdk;
}

}  // namespace

Sdk& Instance() {
  return *Slot();
}
void SetInstance(std::unique_ptr<Sdk> sdk) {
  // The former SDK is destroyed here, so references taken from Instance() earlier become invalid.
  Slot() = sdk ? std::move(sdk) : std::make_unique<SilentSdk>();
}

}  // namespace sdk::social
