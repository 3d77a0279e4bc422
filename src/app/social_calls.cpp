/*
 * Checks a comma-separated list of call names and plays it as a chain against the social SDK.
 * Parse_Social_Calls fills the list, Start_Social_Calls hands it to a shared Runner, and the
 * engine's first frame callback sets that going. From then on the callbacks given to the SDK start
 * the next call. They ignore the result, so a call that answers with an error does not end the
 * chain.
 */
#include "app/social_calls.h"

#include <memory>

#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/render/image.h"
#include "sdk/social/social_sdk.h"

namespace {

// Keep in step with the branches of Runner::Next and with the error text below. A name listed here
// but without a branch would end the chain silently, since nothing would call Next again.
const std::vector<std::string> kCalls = {"init",   "login", "name",  "friends",
                                         "invite", "photo", "logout"};

struct Runner : std::enable_shared_from_this<Runner> {
  std::vector<std::string> calls;
  size_t next = 0;

  void Next() {
    if (next >= calls.size()) return;
    // The index moves on before the call is made, so a callback that runs at once already finds
    // the following entry.
    const std::string call = calls[next++];
    eng::Trace::Event("social_call", {{"call", call}});
    // The callbacks hold a share of the Runner, which keeps it alive while an answer is pending.
    auto self = shared_from_this();
    auto then = [self](const sdk::social::Result&) { self->Next(); };
    sdk::social::Sdk& sdk = sdk::social::Instance();
    if (call == "init") {
      sdk.Init([self] { self->Next(); });
    } else if (call == "login") {
      sdk.LogIn("public_profile,publish_actions,user_friends", then);
    } else if (call == "name") {
      sdk.Graph("me?fields=name", sdk::social::Method::Get, then);
    } else if (call == "friends") {
      sdk.Graph("me?fields=friends.fields(name,id)", sdk::social::Method::Get, then);
    } else if (call == "invite") {
      sdk::social::AppRequest r;
      r.message = "Facebook message !";
      r.filters = {"app_non_users"};
      r.title = "Tumbleton";
      sdk.SendAppRequest(r, then);
    } else if (call == "photo") {
      eng::Image image(48, 32);
      for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) image.Set(x, y, 0x4fb4ffff);
      sdk::social::Form form;
      form.AddData("image", eng::EncodePNG(image), "screenshot.png", "image/png");
      form.AddText("message", "Tumbleton.  The latest and best flappy game release in 2017!");
      sdk.Graph("me/photos", sdk::social::Method::Post, then, &form);
    } else if (call == "logout") {
      sdk.LogOut();
      // LogOut takes no callback, so the chain has to move on by itself.
      Next();
    }
  }
};

}  // namespace

// Names must match exactly, without trimming; empty parts are skipped, so "login,,invite" gives
// two calls. On an unknown name, `out` keeps the names accepted before it.
std::string Parse_Social_Calls(const std::string& list, std::vector<std::string>& out) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string call = list.substr(start, comma - start);
    start = comma + 1;
    if (call.empty()) continue;
    bool known = false;
    for (const auto& c : kCalls) known = known || c == call;
    if (!known)
      return "tumbleton: --social-calls: unknown call '" + call +
             "' (init, login, name, friends, invite, photo, logout)";
    out.push_back(call);
  }
  return "";
}

void Start_Social_Calls(eng::Engine& engine, std::vector<std::string> calls) {
  if (calls.empty()) return;
  auto runner = std::make_shared<Runner>();
  runner->calls = std::move(calls);
  // After the scene's first frame, so the dialogs open over the title screen.
  engine.OnFrame([runner, started = false]() mutable {
    // The callback runs on every frame; the flag stored in the lambda lets only the first one
    // start the chain.
    if (started) return;
    started = true;
    runner->Next();
  });
}
