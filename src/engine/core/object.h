// Scene objects: a name, an own active flag, a parent with ordered children, a local
// transform (position in units, z rotation in degrees counter-clockwise, scale), and
// components. The Scene owns every object.
// Main thread only; an Object pointer lasts until the end of the frame that destroys it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class Scene;

class Object {
 public:
  Object(Scene* scene, std::string name);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& Name() const { return name_; }
  Scene* GetScene() const { return scene_; }

  // Activation: own flag, and the flag through the hierarchy (templates are never active).
  bool ActiveSelf() const { return active_; }
  // Kept up to date as flags and parents change, so asking never climbs the hierarchy.
  bool ActiveInHierarchy() const { return live_; }
  void SetActive(bool active);
  // Templates are objects kept for copying (bullets); find sees them, nothing else does.
  bool IsTemplate() const { return template_; }
  void SetTemplate(bool on);

  Object* Parent() const { return parent_; }
  // Keeps the local transform (the scene position changes with the new parent).
  void SetParent(Object* parent);
  const std::vector<Object*>& Children() const { return children_; }
  int SiblingIndex() const;
  Object* Child(std::string_view name) const;  // direct child by exact name
  Object* FindDeep(std::string_view name);     // this, then depth-first below
  bool IsDescendantOf(const Object* other) const;
  std::string Path() const;  // "Stage_1/Tilemap1_1/coin_group"

  // Local transform.
  Vec2 LocalPosition() const { return local_pos_; }
  void SetLocalPosition(Vec2 p) {
    local_pos_ = p;
    Touch();
  }
  float LocalRotation() const { return local_rot_; }  // degrees, 0..360
  void SetLocalRotation(float degrees) {
    local_rot_ = NormalizeDegrees(degrees);
    Touch();
  }
  Vec2 LocalScale() const { return local_scale_; }
  void SetLocalScale(Vec2 s) {
    local_scale_ = s;
    Touch();
  }
  // Every change of a local transform or a parent takes the next value of one clock:
  // whoever keeps something made from the scene transform keeps the clock's value with
  // it and asks whether the object or an ancestor changed since.
  static uint64_t TransformClock() { return transform_clock_; }
  bool TransformChangedSince(uint64_t clock) const {
    for (const Object* o = this; o; o = o->parent_)
      if (o->transform_stamp_ > clock) return true;
    return false;
  }
  // Draw depth among siblings of equal sorting; larger draws later.
  float Z() const { return z_; }
  void SetZ(float z) { z_ = z; }

  // Scene transform.
  Vec2 Position() const;
  void SetPosition(Vec2 p);
  float Rotation() const;  // degrees, 0..360
  void SetRotation(float degrees);
  Vec2 LossyScale() const;
  Vec2 LocalToScene(Vec2 local) const;
  // A local direction and length (no position) in scene axes.
  Vec2 LocalVectorToScene(Vec2 local) const;
  Vec2 SceneToLocal(Vec2 scene) const;
  // Position(), LocalVectorToScene({1, 0}) and ({0, 1}) and Rotation() in one walk up the
  // hierarchy, each worked out with the same arithmetic (the same bits) as alone.
  void SceneFrame(Vec2& position, Vec2& ex, Vec2& ey, float& rotation) const;
  void Translate(Vec2 d) { SetLocalPosition(local_pos_ + d); }

  // Components.
  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AddComponent(std::move(c));
    return raw;
  }
  Component* AddComponent(std::unique_ptr<Component> c);
  // Removes and frees at the end of the frame (now when no loop runs).
  void RemoveComponent(Component* c);
  template <class T>
  T* Get() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  Component* GetByKind(std::string_view kind) const;
  template <class T>
  std::vector<T*> GetAll() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object and its subtree, depth first.
  template <class T>
  T* GetInChildren(bool include_inactive = true) const {
    if (!include_inactive && !ActiveInHierarchy()) return nullptr;
    if (auto* t = Get<T>()) return t;
    for (auto* ch : children_)
      if (auto* t = ch->GetInChildren<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetAllInChildren(std::vector<T*>& out, bool include_inactive = true) const {
    if (!include_inactive && !ActiveInHierarchy()) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto* ch : children_) ch->GetAllInChildren<T>(out, include_inactive);
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Calls `message` on every behaviour of this object (active or not); true if any took it.
  bool SendMessage(std::string_view message);

  bool Destroyed() const { return destroyed_; }

 private:
  friend class Scene;
  void NotifyActive(bool was_active);
  // Works out live_ again for this object and, where it changed, below it.
  void UpdateLive();
  void Touch() { transform_stamp_ = ++transform_clock_; }

  static inline uint64_t transform_clock_ = 0;
  uint64_t transform_stamp_ = ++transform_clock_;

  Scene* scene_;
  std::string name_;
  bool active_ = true;
  bool template_ = false;
  bool destroyed_ = false;
  bool live_ = true;  // active, not a template, not destroyed, and so is every ancestor
  uint64_t seq_ = 0;  // load order
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  Vec2 local_pos_;
  float local_rot_ = 0;
  Vec2 local_scale_{1, 1};
  float z_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<Component*> removed_;
};

inline bool Component::IsLive() const {
  return enabled_ && owner_ && owner_->ActiveInHierarchy();
}

}  // namespace eng
