#include "engine/loop/main_loop.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace eng {

#ifdef __EMSCRIPTEN__
namespace {

struct WebLoop {
  std::function<bool()> step;
  std::function<int()> finish;
  bool paced = true;
};

void AnimationFrame(void* arg) {
  auto* loop = static_cast<WebLoop*>(arg);
  double start = emscripten_get_now();
  bool going = true;
  do {
    going = loop->step();
  } while (going && !loop->paced && emscripten_get_now() - start < 12);
  if (going) return;
  emscripten_cancel_main_loop();
  int code = loop->finish();
  delete loop;
  emscripten_force_exit(code);
}

}  // namespace

int RunMainLoop(std::function<bool()> step, std::function<int()> finish, bool paced) {
  auto* loop = new WebLoop{std::move(step), std::move(finish), paced};
  // 0 frames a second: the browser's animation frame; true: main goes no further, so the
  // caller's stack (what the functions refer to) stays as it is.
  emscripten_set_main_loop_arg(AnimationFrame, loop, 0, true);
  return 0;  // not reached
}
#else
int RunMainLoop(std::function<bool()> step, std::function<int()> finish, bool) {
  while (step()) {
  }
  return finish();
}
#endif

}  // namespace eng
