/*
 * Runs the frame: advances the clocks, calls the systems phase by phase, and ticks the scene and
 * its tasks between them. Scaled time gathers in an accumulator that is spent in whole physics
 * ticks, with the remainder carried into the next frame.
 */
#include "engine/loop/engine.h"

#include <algorithm>

namespace eng {
namespace {
Engine* g_current = nullptr;
}

Engine::Engine() : scene_(std::make_unique<Scene>(this)) {
  g_current = this;
  scene_->AddRemovalHook([this](Component* c) { tasks_.CancelOwner(c); });
}

// The scene is reset by hand because its removal hook uses tasks_, which is declared later and so
// would be destroyed before it.
Engine::~Engine() {
  tasks_.Clear();
  scene_.reset();
  while (!shutdown_hooks_.empty()) {
    auto hook = std::move(shutdown_hooks_.back());
    shutdown_hooks_.pop_back();
    hook();
  }
  if (g_current == this) g_current = nullptr;
}

Engine* Engine::Current() {
  return g_current;
}

void Engine::AddSystem(Phase phase, System* system) {
  systems_.emplace_back(phase, system);
}

void Engine::RemoveSystem(System* system) {
  systems_.erase(std::remove_if(systems_.begin(), systems_.end(),
                                [&](const auto& p) { return p.second == system; }),
                 systems_.end());
}

void Engine::RunPhase(Phase phase, double dt, double real_dt) {
  // By index, because a system may add others while it runs and so move the vector's storage.
  for (size_t i = 0; i < systems_.size(); i++)
    if (systems_[i].first == phase) systems_[i].second->Run(dt, real_dt);
}

void Engine::Frame(double real_dt) {
  if (real_dt < 0) real_dt = 0;
  real_delta_ = real_dt;
  real_time_ += real_dt;
  delta_ = real_dt * time_scale_;
  RunPhase(Phase::Input, delta_, real_dt);
  scene_->StartPending();

  // At scale 1, a 0.05 s frame with nothing carried over runs two ticks and keeps 0.01 s. The
  // scale is tested before each tick, so a pause set inside one stops the rest.
  accumulator_ += delta_;
  int ticks = 0;
  // A tiny epsilon keeps 0.02-second frames from losing ticks to rounding.
  while (accumulator_ + 1e-9 >= kFixedStep && time_scale_ > 0) {
    if (ticks == kMaxTicksPerFrame) {
      accumulator_ = 0;  // catch-up cap: drop what is left
      break;
    }
    accumulator_ -= kFixedStep;
    fixed_time_ += kFixedStep;
    // While this is set, Time() and DeltaTime() answer for the tick; the fixed hooks run after it
    // is cleared.
    in_fixed_ = true;
    scene_->FixedTick();
    RunPhase(Phase::Physics, kFixedStep, real_dt);
    in_fixed_ = false;
    fixed_ticks_++;
    ticks++;
    for (auto& h : fixed_hooks_) h();
    scene_->StartPending();
  }
  time_ += delta_;

  scene_->FrameTick();
  RunPhase(Phase::Tasks, delta_, real_dt);
  tasks_.Poll();
  RunPhase(Phase::Animate, delta_, real_dt);
  RunPhase(Phase::Draw, delta_, real_dt);
  frames_++;
  for (auto& h : frame_hooks_) h();
  RunPhase(Phase::EndFrame, delta_, real_dt);
  scene_->Flush();
}

void Engine::SetFocus(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  scene_->FocusChanged(focused);
}

double GameTime() {
  return g_current ? g_current->Time() : 0;
}
double DeltaTime() {
  return g_current ? g_current->DeltaTime() : 0;
}

}  // namespace eng
