// The loop. One frame: input is sampled; fixed physics ticks run from an accumulator of
// scaled time (step 0.02 s, at most kMaxTicksPerFrame a frame): each runs every live
// behaviour's physics tick, then the physics systems (step and contact callbacks); then
// every frame tick; then resumable tasks; then animation systems (tweens, animators);
// then drawing; objects destroyed during the frame go away at its end.
//
// Time: the game clock is scaled seconds (stands still at time scale 0); the real clock
// is the sum of the real frame times handed to Frame(), so a headless run with a fixed
// frame time is exactly reproducible.
// Main thread only; hooks get no pointers; added systems must outlive their place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/scene.h"
#include "engine/loop/task.h"

namespace eng {

enum class Phase { Input, Physics, Tasks, Animate, Draw, EndFrame };

// An engine subsystem driven in one phase of the frame.
class System {
 public:
  virtual ~System() = default;
  // dt: scaled seconds (Physics: the fixed step); real_dt: real seconds of this frame.
  virtual void Run(double dt, double real_dt) = 0;
};

class Engine {
 public:
  static constexpr double kFixedStep = 0.02;
  static constexpr int kMaxTicksPerFrame = 8;

  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine made last (behaviours reach time, tasks and services through it).
  static Engine* Current();

  Scene& GetScene() { return *scene_; }
  // False while the engine goes away, once its scene is gone (systems it keeps outlive it).
  bool HasScene() const { return scene_ != nullptr; }
  TaskScheduler& Tasks() { return tasks_; }

  // Runs one frame that took `real_dt` seconds of real time.
  void Frame(double real_dt);

  // Game clock, in scaled seconds.
  // Inside a physics tick: the time of that tick.
  double Time() const { return in_fixed_ ? fixed_time_ : time_; }
  // Scaled length of this frame (0 while paused); inside a physics tick, the fixed step.
  double DeltaTime() const { return in_fixed_ ? kFixedStep * (time_scale_ > 0 ? 1 : 0) : delta_; }
  double UnscaledDeltaTime() const { return real_delta_; }
  double TimeScale() const { return time_scale_; }
  void SetTimeScale(double s) { time_scale_ = s < 0 ? 0 : s; }
  // Real time in milliseconds since the engine was made.
  double RealTimeMs() const { return real_time_ * 1000.0; }
  uint64_t FrameCount() const { return frames_; }
  // How far scaled time has run into the next physics tick, 0 to 1 (drawing between
  // ticks uses it).
  double TickFraction() const { return accumulator_ / kFixedStep; }
  uint64_t FixedTickCount() const { return fixed_ticks_; }

  // Systems run in the order added within their phase. The engine does not own them.
  void AddSystem(Phase phase, System* system);
  void RemoveSystem(System* system);

  // Keeps a system alive as long as the engine (freed after the scene, so components may
  // still detach from it). Returns the system.
  template <class T>
  T* Adopt(std::unique_ptr<T> system) {
    T* raw = system.get();
    owned_.push_back(std::move(system));
    return raw;
  }

  // Hooks called around each fixed tick (the trace uses them).
  void OnFixedTick(std::function<void()> fn) { fixed_hooks_.push_back(std::move(fn)); }
  void OnFrame(std::function<void()> fn) { frame_hooks_.push_back(std::move(fn)); }

  // Runs as the engine goes away, after its tasks and scene are gone, latest first: the
  // place for services made on demand (HttpClient::Of) to remove and free themselves.
  void OnShutdown(std::function<void()> fn) { shutdown_hooks_.push_back(std::move(fn)); }

  // Typed services (physics world, renderer, input): not owned.
  template <class T>
  void SetService(T* service) {
    services_[std::type_index(typeid(T))] = service;
  }
  template <class T>
  T* Service() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second);
  }

  // Focus of the application window.
  void SetFocus(bool focused);
  bool Focused() const { return focused_; }

  // Starts a task owned by `owner`; it is dropped when the owner's component goes away.
  void StartTask(Task task, const void* owner) { tasks_.Start(std::move(task), owner); }

 private:
  void RunPhase(Phase phase, double dt, double real_dt);

  std::vector<std::unique_ptr<System>> owned_;  // declared first: freed after the scene
  std::unique_ptr<Scene> scene_;
  TaskScheduler tasks_;
  std::vector<std::pair<Phase, System*>> systems_;
  std::vector<std::function<void()>> fixed_hooks_, frame_hooks_, shutdown_hooks_;
  std::unordered_map<std::type_index, void*> services_;
  double time_ = 0, fixed_time_ = 0, delta_ = 0, real_delta_ = 0, time_scale_ = 1, real_time_ = 0;
  double accumulator_ = 0;
  uint64_t frames_ = 0, fixed_ticks_ = 0;
  bool in_fixed_ = false;
  bool focused_ = true;
};

// Scaled game clock and frame time of the current engine (0 without one).
double GameTime();
double DeltaTime();

}  // namespace eng
