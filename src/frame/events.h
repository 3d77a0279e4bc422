// Game-side events that also go to the trace: broadcasts and HTTP outcomes.
//
// Every broadcast of the game goes through these (not Scene::Broadcast directly), so a
// trace shows {"ev":"broadcast","message":"On_PigReady"}.
#pragma once

#include <string_view>

namespace eng {
class HttpRequest;
class Scene;
}  // namespace eng

// The scene the game runs in: the entry behaviour's, else the current engine's (null
// when neither exists).
eng::Scene* ztGameScene();

// `message` to every active scene object.
void ztBroadcast(std::string_view message);
// `message` to every behaviour of that kind ("ztTileMove"), active or not.
void ztBroadcastToKind(std::string_view kind, std::string_view message);

// {"ev":"http","url":...,"outcome":"ok"|error text,"status":N} for a finished request.
void ztTraceHttp(const eng::HttpRequest& request);
