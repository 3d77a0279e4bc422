// What a web page (and its browser test) can read of the running game: the replay's final
// state fields (frames, section, score, points, hearts, best score, the pig), the uid the
// game server gave, and the screens on show, as one JSON text.
// In the web build `tt_state()` (exported to the page) answers it; elsewhere nothing
// calls it. Main thread only; the engine must outlive its exposure.
#pragma once

#include <nlohmann/json.hpp>

namespace eng {
class Engine;
}

// {"frames":…, …, "uid":N, "screens":[form ids shown], "panels":["IT_00000", …]}
nlohmann::json Page_State(const eng::Engine& engine);

// The engine tt_state() reads (null: "{}").
void Expose_Page_State(const eng::Engine* engine);

// What the page asks of the loop, for exact comparisons with native runs (always no
// elsewhere):
// true while tumbleton.holdAtFrame is set and the engine has run that many frames (the
// canvas keeps showing the last frame);
bool Page_Holds(const eng::Engine& engine);
// the frame time to use: 1/60 s when the page was opened with ?fixedstep=1, else `measured`.
double Page_Frame_Seconds(double measured);
// Notes a frame that took `ms` to run: tumbleton.frameMs keeps the last 600, and
// tumbleton.firstTitleMs the page's clock when the title screen was first drawn.
void Page_Frame_Ran(const eng::Engine& engine, double ms);
