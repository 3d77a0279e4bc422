/*
 * Turns each social call into a task on the engine's loop that sends HTTP requests, shows an
 * Overlay where the player must choose, and ends in Answer, which traces the outcome and runs the
 * callback. The tasks share one State with the SDK object: the login, mirrored in the store, and a
 * busy flag that lets one dialog flow run at a time. Public calls check token and flag first, and
 * a refusal also goes through a task, so it arrives a frame later. Init must run before a kept
 * login counts, since it copies the store's values into the State.
 */
#include "sdk/social/local_social.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/net/http.h"
#include "engine/render/texture.h"
#include "engine/store/store.h"
#include "engine/ui/widget.h"
#include "engine/util/text.h"
#include "sdk/social/overlay.h"

namespace sdk::social {

// Every task holds its own shared pointer to this, so the strings stay valid across each
// suspension. The engine and the store are not owned and must outlive the SDK.
struct LocalSdk::State {
  eng::Engine* engine;
  eng::Store* store;
  LocalSettings settings;
  std::string user, token;
  bool busy = false;  // a dialog is up or on its way
};

namespace {

using StatePtr = std::shared_ptr<LocalSdk::State>;

void Trace(const char* call, const Result& r) {
  nlohmann::json f{{"call", call}, {"ok", !r.error}};
  if (r.error) f["error"] = *r.error;
  f["text"] = r.text;
  eng::Trace::Event("social", f);
}

// Traces first, so the record of this call comes before anything the callback starts. An empty
// callback is allowed.
void Answer(const char* call, const Callback& cb, Result r) {
  Trace(call, r);
  if (cb) cb(r);
}

// The request's outcome as a result: its error (with the service's reason) or its text.
Result FromRequest(const eng::HttpRequest& r) {
  if (!r.HasError()) return {std::nullopt, r.Text()};
  // The body serves as the reason, without its trailing line breaks: error E with body "bad id\n"
  // reads "E: bad id". The result's text keeps the body untrimmed.
  std::string reason = r.Text();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  return {reason.empty() ? r.Error() : r.Error() + ": " + reason, r.Text()};
}

// The path is appended as it is, so it must not begin with "/". The token is read here, when the
// request is built, and not when it is sent.
eng::HttpSend Request(const StatePtr& s, const std::string& path) {
  eng::HttpSend send;
  send.url = s->settings.service_url + path;
  send.timeout_seconds = s->settings.timeout_seconds;
  if (!s->token.empty()) send.headers.push_back("Authorization: Bearer " + s->token);
  return send;
}

// Only the values are encoded; names must be plain words. An empty value keeps its field:
// {"to","1"},{"data",""} gives "to=1&data=".
std::string FormBody(std::initializer_list<std::pair<std::string, std::string>> fields) {
  std::string out;
  for (auto& [k, v] : fields) out += (out.empty() ? "" : "&") + k + "=" + eng::QueryEncode(v);
  return out;
}

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

// Takes the function by value: the task's frame must own it, because the caller has returned by
// the time it runs.
eng::Task Later(std::function<void()> fn) {
  co_await eng::NextFrame{};
  fn();
}

// Clears memory and store together; with the store left alone, the next Init would bring the ended
// login back.
void Forget(const StatePtr& s) {
  s->user.clear();
  s->token.clear();
  s->store->SetString("sn_user", "");
  s->store->SetString("sn_token", "");
}

eng::Task RunGraph(StatePtr s, eng::HttpSend send, Callback cb) {
  auto r = co_await eng::HttpSendAwait(std::move(send));
  // A token the network no longer knows is a login that has ended.
  if (r->Status() == 401) Forget(s);
  // Comes after Forget, so a callback told of a 401 already sees an empty UserId.
  Answer("graph", cb, FromRequest(*r));
}

// Waits for the dialog's answer: "" while open, else the button's name.
struct DialogWait {
  // Shared between the overlay's click handler and the waiting task, so the string lives as long
  // as either of them.
  std::shared_ptr<std::string> clicked = std::make_shared<std::string>();
};

// Two requests with the dialog between them: the first asks who the account is, the second, sent
// only after "Continue", fetches the token.
eng::Task RunLogIn(StatePtr s, std::string permissions, Callback cb) {
  auto offer = co_await eng::HttpSendAwait(
      Request(s, "login?account=" + eng::QueryEncode(s->settings.account)));
  if (offer->HasError()) {
    // Cleared before Answer here and on every later exit, so that the callback may open the next
    // dialog at once.
    s->busy = false;
    Answer("login", cb, FromRequest(*offer));
    co_return;
  }
  // Parsing without exceptions: a malformed answer is no object, and the dialog then simply offers
  // an empty name.
  nlohmann::json who = nlohmann::json::parse(offer->Text(), nullptr, false);
  std::string name = who.is_object() ? who.value("name", "") : "";
  DialogWait wait;
  auto clicked = wait.clicked;
  Overlay dialog(*s->engine, "Login", {420, 360}, [clicked](const std::string& n) {
    if (n == "SN_LoginContinue" || n == "SN_LoginCancel") *clicked = n;
  });
  eng::Object* p = dialog.Panel();
  dialog.AddLabel(p, "Log in to Tumbleton", {0, 120}, 30, {380, 44});
  dialog.AddLabel(p,
                  "Tumbleton will receive your name, your friend list and may post photos for you.",
                  {0, 40}, 20, {360, 90}, {0.35f, 0.3f, 0.4f, 1});
  // The line after the next takes the button's first child, which is the label AddButton makes.
  // size() counts bytes: 20 keep size 22, 21 get 18, and letters outside ASCII use up more than
  // one.
  eng::Object* go =
      dialog.AddButton(p, "SN_LoginContinue", "Continue as " + name, "blue", {0, -50}, {380, 88});
  // One line: long names get a smaller type.
  go->Children().front()->Get<eng::Label>()->FontSize = name.size() > 20 ? 18 : 22;
  dialog.AddButton(p, "SN_LoginCancel", "Cancel", "orange", {0, -135}, {220, 76});
  eng::Trace::Event("social_dialog", {{"dialog", "login"}, {"name", name}});
  eng::Until answered{[clicked] { return !clicked->empty(); }};
  co_await answered;  // a named awaiter: GCC 12 frees a temporary one twice
  // The game has its input back during the second request, but busy stays set until the answer, so
  // no other dialog can start meanwhile.
  dialog.Close();
  // Cancelling is no error: callers must look for "cancelled" in the text.
  if (*clicked == "SN_LoginCancel") {
    s->busy = false;
    Answer("login", cb, {std::nullopt, R"({"cancelled":true})"});
    co_return;
  }
  eng::HttpSend send = Request(s, "login");
  send.post = true;
  send.content_type = "application/x-www-form-urlencoded";
  send.body = FormBody({{"account", s->settings.account}, {"permissions", permissions}});
  auto r = co_await eng::HttpSendAwait(std::move(send));
  s->busy = false;
  if (r->HasError()) {
    Answer("login", cb, FromRequest(*r));
    co_return;
  }
  nlohmann::json j = nlohmann::json::parse(r->Text(), nullptr, false);
  // A missing key yields null, which is no string either, so the get below cannot meet a wrong
  // type.
  if (!j.is_object() || !j.value("access_token", nlohmann::json()).is_string()) {
    Answer("login", cb, {std::string("the login answer has no token"), ""});
    co_return;
  }
  // State and store are both written before Answer, so UserId is right inside the callback and the
  // next run finds the same login.
  s->token = j["access_token"].get<std::string>();
  s->user = j.value("user_id", "");
  s->store->SetString("sn_user", s->user);
  s->store->SetString("sn_token", s->token);
  // The token stays inside the SDK.
  nlohmann::json out = {{"user_id", s->user},
                        {"permissions", j.value("permissions", nlohmann::json::array())}};
  Answer("login", cb, {std::nullopt, out.dump()});
}

// Fetches the candidates, narrows them to the recipients chosen beforehand, lets the player tick
// rows and posts the ticked ids.
eng::Task RunAppRequest(StatePtr s, AppRequest req, Callback cb) {
  std::string path = "apprequests/candidates?filters=" + eng::QueryEncode(Join(req.filters));
  if (!req.exclude.empty()) path += "&exclude=" + eng::QueryEncode(Join(req.exclude));
  auto c = co_await eng::HttpSendAwait(Request(s, path));
  if (c->HasError()) {
    s->busy = false;
    Answer("app_request", cb, FromRequest(*c));
    co_return;
  }
  nlohmann::json j = nlohmann::json::parse(c->Text(), nullptr, false);
  // Toggles, checks, pictures and downloads are matched to this list by index, so its order must
  // not change once the rows are built.
  std::vector<std::pair<std::string, std::string>> friends;  // id, name
  if (j.is_object() && j.value("data", nlohmann::json()).is_array())
    for (auto& f : j["data"])
      if (f.is_object() && f.value("id", nlohmann::json()).is_string())
        friends.emplace_back(f["id"].get<std::string>(), f.value("name", ""));
  if (!req.to.empty()) {
    // Keeps only candidates named in `to`: with candidates 1, 2, 3 and `to` 2, 9, only 2 is
    // listed. An empty `to` lists everyone.
    std::set<std::string> chosen(req.to.begin(), req.to.end());
    std::erase_if(friends, [&](auto& f) { return !chosen.count(f.first); });
  }
  DialogWait wait;
  auto clicked = wait.clicked;
  auto toggles = std::make_shared<std::vector<eng::Toggle*>>();
  Overlay dialog(*s->engine, "Invite", {440, 700}, [clicked](const std::string& n) {
    if (n == "SN_InviteSend" || n == "SN_InviteCancel") *clicked = n;
  });
  eng::Scene& scene = s->engine->GetScene();
  eng::Object* p = dialog.Panel();
  dialog.AddLabel(p, req.title.empty() ? "Invite friends" : req.title, {0, 305}, 30, {400, 44});
  dialog.AddLabel(p, req.message, {0, 262}, 20, {400, 30}, {0.35f, 0.3f, 0.4f, 1});
  eng::Object* list = scene.NewObject("SN_InviteList", p);
  list->SetLocalPosition({0, 10});
  auto* scroll = list->Add<eng::ScrollView>();
  scroll->Size = {400, 460};
  eng::Object* content = scene.NewObject("SN_InviteRows", list);
  auto* grid = content->Add<eng::Grid>();
  grid->Cell = {400, 58};
  grid->Columns = 1;
  grid->Size = {400, 58.0f * static_cast<float>(friends.size())};
  // Half a row below the list's top edge: 460 / 2 = 230, less 58 / 2 = 29.
  content->SetLocalPosition({0, 230 - 29});
  std::vector<eng::Object*> checks;
  std::vector<eng::TextureWidget*> pictures;
  for (auto& [id, name] : friends) {
    eng::Object* row = scene.NewObject("SN_Friend_" + id, content);
    auto* back = row->Add<eng::SpriteWidget>();
    back->Atlas = "ui";
    back->Sprite = "panel_blue";
    back->Type = "sliced";
    back->Border = 24;
    back->Size = {390, 54};
    auto* t = row->Add<eng::Toggle>();
    t->Size = {390, 54};
    t->Hover = t->Pressed = t->Disabled = {1, 1, 1, 1};
    // With recipients chosen beforehand the list holds nobody else, so every row starts ticked.
    t->Value = !req.to.empty();
    toggles->push_back(t);
    eng::Object* pic = scene.NewObject("SN_Picture", row);
    pic->SetLocalPosition({-166, 0});
    auto* tex = pic->Add<eng::TextureWidget>();
    tex->Size = {42, 42};
    pictures.push_back(tex);
    dialog.AddLabel(row, name, {14, 2}, 22, {280, 34}, {0.17f, 0.11f, 0.2f, 1})
        ->Get<eng::Label>()
        ->Align = "left";
    eng::Object* check = scene.NewObject("SN_Check", row);
    check->SetLocalPosition({165, 0});
    auto* cs = check->Add<eng::SpriteWidget>();
    cs->Atlas = "ui";
    cs->Sprite = "icon_check";
    cs->Size = {40, 40};
    checks.push_back(check);
  }
  if (friends.empty()) dialog.AddLabel(p, "Every friend plays already.", {0, 60}, 22, {380, 40});
  // Seven rows make 406 and fit the 460 of the list; eight make 464 and need scrolling.
  scroll->ContentHeight = 58.0f * static_cast<float>(friends.size());
  eng::Object* send =
      dialog.AddButton(p, "SN_InviteSend", "Send", "green", {-100, -295}, {190, 80});
  dialog.AddButton(p, "SN_InviteCancel", "Cancel", "orange", {100, -295}, {190, 80});
  scene.FinishLoad();
  eng::Trace::Event("social_dialog", {{"dialog", "invite"}, {"friends", friends.size()}});
  // The pictures come from the network's picture host while the dialog is up.
  std::vector<std::shared_ptr<eng::HttpRequest>> downloads;
  // All are sent at once and polled below instead of awaited, so a slow picture never holds up the
  // dialog.
  for (auto& f : friends) {
    eng::HttpSend get;  // public: no token
    get.url = s->settings.service_url + eng::QueryEncode(f.first) + "/picture?type=small";
    get.timeout_seconds = s->settings.timeout_seconds;
    downloads.push_back(eng::HttpClient::Of(*s->engine).Send(std::move(get)));
  }
  // The checks follow the toggles; Send needs at least one (and no more than the maximum).
  while (clicked->empty()) {
    for (size_t i = 0; i < downloads.size(); i++)
      if (downloads[i] && downloads[i]->Done()) {
        // A failed download leaves its row without a picture and is not tried again; the reset
        // marks it as dealt with.
        if (!downloads[i]->HasError())
          pictures[i]->SetTexture(eng::Texture::Decode(downloads[i]->Text(), "friend picture"));
        downloads[i].reset();
      }
    int on = 0;
    for (size_t i = 0; i < toggles->size(); i++) {
      checks[i]->SetActive((*toggles)[i]->Value);
      on += (*toggles)[i]->Value ? 1 : 0;
    }
    // With a maximum of 2, one or two ticks enable Send, while none or three disable it. Without a
    // maximum any tick will do.
    send->Get<eng::Button>()->IsEnabled =
        on > 0 && (!req.max_recipients || on <= *req.max_recipients);
    co_await eng::NextFrame{};
  }
  // Read before Close, which gives up the objects these toggles belong to.
  std::vector<std::string> to;
  for (size_t i = 0; i < toggles->size(); i++)
    if ((*toggles)[i]->Value) to.push_back(friends[i].first);
  dialog.Close();
  if (*clicked == "SN_InviteCancel") {
    s->busy = false;
    Answer("app_request", cb, {std::nullopt, R"({"cancelled":true})"});
    co_return;
  }
  // Built after the dialog, so it carries the token as it stands now.
  eng::HttpSend post = Request(s, "apprequests");
  post.post = true;
  post.content_type = "application/x-www-form-urlencoded";
  post.body = FormBody(
      {{"to", Join(to)}, {"message", req.message}, {"title", req.title}, {"data", req.data}});
  auto r = co_await eng::HttpSendAwait(std::move(post));
  s->busy = false;
  Answer("app_request", cb, FromRequest(*r));
}

// The State's address marks the task's owner; the destructor cancels by the same address.
void Start(const StatePtr& s, eng::Task task) {
  s->engine->StartTask(std::move(task), s.get());
}

// `call` is kept as a bare pointer until the next frame, so pass a string literal. The busy flag
// is left alone, as it belongs to the dialog already open.
void FailLater(const StatePtr& s, const char* call, Callback cb, std::string error) {
  Start(s, Later([call, cb, error] { Answer(call, cb, {error, ""}); }));
}

}  // namespace

LocalSdk::LocalSdk(eng::Engine& engine, eng::Store& store, LocalSettings settings)
    : state_(std::make_shared<State>(State{&engine, &store, std::move(settings), "", ""})) {}

// The engine may have gone first, so it is touched only while it is still the current one.
// Cancelling keeps callbacks from arriving after the SDK is gone.
LocalSdk::~LocalSdk() {
  if (eng::Engine::Current() == state_->engine) state_->engine->Tasks().CancelOwner(state_.get());
}

void LocalSdk::Init(std::function<void()> done) {
  // A login kept from an earlier run counts until the service refuses its token.
  state_->user = state_->store->GetString("sn_user");
  state_->token = state_->store->GetString("sn_token");
  // A user id without a token is no login.
  if (state_->token.empty()) state_->user.clear();
  // Copied so that the trace shows the user as of this call, even if LogOut follows before the
  // next frame.
  std::string user = state_->user;
  Start(state_, Later([done, user] {
          eng::Trace::Event("social", {{"call", "init"}, {"ok", true}, {"user_id", user}});
          if (done) done();
        }));
}

std::string LocalSdk::UserId() const {
  return state_->user;
}

void LocalSdk::LogIn(const std::string& permissions, Callback cb) {
  if (state_->busy) return FailLater(state_, "login", std::move(cb), "a dialog is already open");
  // Set here rather than in the task, so a second call in the same frame is already refused.
  state_->busy = true;
  Start(state_, RunLogIn(state_, permissions, std::move(cb)));
}

// Purely local: nothing is sent to the service, and requests already under way carry on.
void LocalSdk::LogOut() {
  Forget(state_);
  eng::Trace::Event("social", {{"call", "logout"}, {"ok", true}});
}

// Does not look at busy, since it shows no dialog; several may run side by side. The form is
// copied into the body before returning, so the caller's Form need not outlive the call.
void LocalSdk::Graph(const std::string& path, Method method, Callback cb, const Form* form) {
  if (state_->token.empty()) return FailLater(state_, "graph", std::move(cb), "not logged in");
  eng::HttpSend send = Request(state_, path);
  if (method == Method::Post) {
    std::vector<eng::MultipartField> fields;
    if (form)
      for (const auto& f : form->fields)
        fields.push_back({f.name, f.value, f.is_data, f.file_name, f.content_type});
    eng::MultipartBody body = eng::BuildMultipart(fields);
    send.post = true;
    send.body = std::move(body.body);
    send.content_type = body.content_type;
  }
  Start(state_, RunGraph(state_, std::move(send), std::move(cb)));
}

void LocalSdk::SendAppRequest(const AppRequest& request, Callback cb) {
  // Checked before busy, so without a login the error is "not logged in" even while a dialog is
  // up.
  if (state_->token.empty())
    return FailLater(state_, "app_request", std::move(cb), "not logged in");
  if (state_->busy)
    return FailLater(state_, "app_request", std::move(cb), "a dialog is already open");
  state_->busy = true;
  Start(state_, RunAppRequest(state_, request, std::move(cb)));
}

}  // namespace sdk::social
