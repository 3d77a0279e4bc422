// The scene owns every object, in load order. Lookups by name see all objects, active
// or not, templates included. Destruction is deferred to the end of the frame.
// Main thread only; what a visitor or removal hook is handed is valid only in the call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace eng {

class Engine;

class Scene {
  friend class Object;

 public:
  explicit Scene(Engine* engine = nullptr) : engine_(engine) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine* GetEngine() const { return engine_; }

  // Makes an empty object under `parent` (a root when null). Its behaviours get Created
  // when the caller calls FinishLoad (scene loading) or right away via Create(...).
  Object* NewObject(std::string name, Object* parent = nullptr);
  // Copies `source` with its subtree under `parent` (source's parent when null); the
  // copy is not a template. Behaviours of the copy get Created before it returns.
  Object* Copy(const Object& source, Object* parent = nullptr);
  // Marks the object and its subtree; they go away at the end of the frame (Flush).
  void Destroy(Object* object);
  // Frees what Destroy marked and components that were removed.
  void Flush();
  // Calls Created on every behaviour that has not had it, in load order.
  void FinishLoad();

  // Every object in load order (destroyed ones excluded).
  std::vector<Object*> Objects() const;
  size_t ObjectCount() const { return objects_.size(); }
  Object* Find(std::string_view name) const;
  std::vector<Object*> FindAll(std::string_view name) const;
  // First object in load order with that name that carries a component of `kind`.
  Object* FindWithKind(std::string_view name, std::string_view kind) const;
  template <class T>
  std::vector<T*> FindComponents() const {
    std::vector<T*> out;
    for (auto* b : components_)
      if (auto* t = dynamic_cast<T*>(b)) out.push_back(t);
    return out;
  }
  const std::vector<Component*>& AllComponents() const { return components_; }
  // Bumped whenever AllComponents() changes: systems keep their own lists against it.
  uint64_t ComponentsVersion() const { return components_version_; }

  // Broadcast: `message` on every behaviour of every active object (templates excluded).
  void Broadcast(std::string_view message);
  // `message` on every behaviour whose kind is `kind`, active or not.
  void BroadcastToKind(std::string_view kind, std::string_view message);

  // Ticks, called by the loop.
  // Starts the behaviours due to start, then runs what was asked to run after starts
  // (once each) and starts what that made, until nothing is left.
  void StartPending();
  // Runs `fn` once at the end of the next StartPending, after the starts due then, so it
  // sees the activations of the frame settled; what it creates starts in the same
  // StartPending. Dropped when `owner` goes away first.
  void AfterStarts(const Component* owner, std::function<void()> fn);
  void FixedTick();
  void FrameTick();
  void FocusChanged(bool focused);
  // Visits live behaviours in order (snapshot: new ones wait for the next pass).
  void ForEachLiveBehaviour(const std::function<void(Behaviour&)>& fn);

  // Called by Object.
  void ComponentAdded(Component* c);
  void ComponentRemoved(Component* c);

  // Called right after a component joins AllComponents() (added true) or leaves it (false):
  // systems keep their own lists with it. Returns an id for RemoveComponentObserver.
  using ComponentObserver = std::function<void(Component*, bool added)>;
  int AddComponentObserver(ComponentObserver observer);
  void RemoveComponentObserver(int id);

  // Called when an object or component is about to go away (tasks, systems).
  using RemovalHook = std::function<void(Component*)>;
  void AddRemovalHook(RemovalHook hook) { removal_hooks_.push_back(std::move(hook)); }

 private:
  Object* CopyTree(const Object& source, Object* parent);
  void RunStarts();

  Engine* engine_;
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<Component*> components_;  // every component in add order
  std::vector<Behaviour*> behaviours_;
  std::vector<Behaviour*> walk_buffer_;  // ForEachLiveBehaviour's outermost snapshot
  bool walking_ = false;
  std::vector<Behaviour*> unstarted_;  // those of behaviours_ not started, in its order
  std::vector<std::pair<const Component*, std::function<void()>>> after_starts_;
  std::vector<Object*> doomed_;
  std::vector<Object*> removing_;  // objects with components removed this frame
  uint64_t next_seq_ = 0;
  std::vector<RemovalHook> removal_hooks_;
  std::vector<std::pair<int, ComponentObserver>> observers_;
  int next_observer_ = 1;
  bool flushing_ = false;
  uint64_t components_version_ = 0;
};

}  // namespace eng
