/*
 * Traces game events and hands broadcasts to the scene ztGameScene finds, tracing first so that an
 * entry precedes whatever its receivers trace and exists even when there is no scene.
 */
#include "frame/events.h"

#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/net/http.h"
#include "frame/main_behaviour.h"

// An entry behaviour that has no scene also falls through to the engine's.
eng::Scene* ztGameScene() {
  if (ztMain* m = ztMain::Get_Instance())
    if (eng::Scene* s = m->GetScene()) return s;
  eng::Engine* e = eng::Engine::Current();
  return e ? &e->GetScene() : nullptr;
}

void ztBroadcast(std::string_view message) {
  eng::Trace::Event("broadcast", {{"message", message}});
  if (eng::Scene* s = ztGameScene()) s->Broadcast(message);
}

void ztBroadcastToKind(std::string_view kind, std::string_view message) {
  eng::Trace::Event("broadcast", {{"message", message}, {"kind", kind}});
  if (eng::Scene* s = ztGameScene()) s->BroadcastToKind(kind, message);
}

void ztTraceHttp(const eng::HttpRequest& request) {
  eng::Trace::Event("http", {{"url", request.Url()},
                             {"outcome", request.HasError() ? request.Error() : "ok"},
                             {"status", request.Status()}});
}
