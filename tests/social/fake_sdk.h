// A social-network SDK for tests: every call waits until the test answers it, and the
// test sees what was asked (permissions, graph paths, forms, invitations).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/social/social_sdk.h"

class FakeSdk : public sdk::social::Sdk {
 public:
  struct Call {
    std::string op;   // "init", "login", "logout", "graph", "app_request"
    std::string arg;  // permissions, or the graph path
    sdk::social::Method method = sdk::social::Method::Get;
    std::optional<sdk::social::Form> form;
    sdk::social::AppRequest request;
    sdk::social::Callback cb;
    std::function<void()> done;
    bool answered = false;
  };

  void Init(std::function<void()> done) override {
    Call c;
    c.op = "init";
    c.done = std::move(done);
    calls.push_back(std::move(c));
  }
  std::string UserId() const override { return user; }
  void LogIn(const std::string& permissions, sdk::social::Callback cb) override {
    Call c;
    c.op = "login";
    c.arg = permissions;
    c.cb = std::move(cb);
    calls.push_back(std::move(c));
  }
  void LogOut() override {
    Call c;
    c.op = "logout";
    c.answered = true;
    calls.push_back(std::move(c));
  }
  void Graph(const std::string& path, sdk::social::Method method, sdk::social::Callback cb,
             const sdk::social::Form* form) override {
    Call c;
    c.op = "graph";
    c.arg = path;
    c.method = method;
    if (form) c.form = *form;
    c.cb = std::move(cb);
    calls.push_back(std::move(c));
  }
  void SendAppRequest(const sdk::social::AppRequest& request, sdk::social::Callback cb) override {
    Call c;
    c.op = "app_request";
    c.request = request;
    c.cb = std::move(cb);
    calls.push_back(std::move(c));
  }

  // Answers the oldest waiting call of `op` (whose arg starts with `arg`): false when
  // there is none. An init answer ignores the result.
  bool Answer(const std::string& op, sdk::social::Result r = {}, const std::string& arg = "") {
    for (size_t i = 0; i < calls.size(); i++) {
      Call& c = calls[i];
      if (c.answered || c.op != op || c.arg.rfind(arg, 0) != 0) continue;
      c.answered = true;
      // The callback may make new calls: take it out first.
      auto cb = c.cb;
      auto done = c.done;
      if (done) done();
      if (cb) cb(r);
      return true;
    }
    return false;
  }
  static sdk::social::Result Ok(const std::string& text) { return {std::nullopt, text}; }
  static sdk::social::Result Error(const std::string& error, const std::string& text = "") {
    return {error, text};
  }
  int Count(const std::string& op, const std::string& arg = "") const {
    int n = 0;
    for (auto& c : calls)
      if (c.op == op && c.arg.rfind(arg, 0) == 0) n++;
    return n;
  }
  int Waiting(const std::string& op, const std::string& arg = "") const {
    int n = 0;
    for (auto& c : calls)
      if (!c.answered && c.op == op && c.arg.rfind(arg, 0) == 0) n++;
    return n;
  }
  const Call* Last(const std::string& op) const {
    for (size_t i = calls.size(); i-- > 0;)
      if (calls[i].op == op) return &calls[i];
    return nullptr;
  }

  std::string user;
  std::vector<Call> calls;
};
