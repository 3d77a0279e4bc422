// Components live on objects; behaviours are components with game hooks.
// Main thread only; a Collision's and a trigger's pointers last until the frame ends.
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/fields.h"

namespace eng {

class Object;
class Scene;
class Collider;

class Component {
 public:
  Component() = default;
  Component(const Component&) = default;  // copies fields; the owner is set by the copy
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  Object* GetObject() const { return owner_; }
  Scene* GetScene() const;

  // Registry name of the kind ("ztPlayer", "BoxCollider").
  virtual std::string_view Kind() const = 0;
  virtual std::unique_ptr<Component> Clone() const = 0;
  // Public fields that scene data may set.
  virtual void Describe(FieldVisitor&) {}

  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool on) { enabled_ = on; }
  // Active object and enabled component.
  bool IsLive() const;

  // Called once the component sits on its object (before Created), and when its object
  // changes activation in the hierarchy. Engine systems register themselves here.
  virtual void Attached() {}
  virtual void ActiveChanged(bool /*active_in_hierarchy*/) {}
  // Called while the object still exists, before the component is freed.
  virtual void Detaching() {}

 private:
  friend class Object;
  friend class Scene;
  Object* owner_ = nullptr;
  bool enabled_ = true;
};

// Implements Kind() and Clone() for a concrete component type T with `static constexpr
// const char* kKind`.
template <class T, class Base = Component>
class ComponentOf : public Base {
 public:
  using Base::Base;
  std::string_view Kind() const override { return T::kKind; }
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<T>(static_cast<const T&>(*this));
  }
};

struct Collision {
  Object* other = nullptr;       // the object whose collider was touched
  Collider* collider = nullptr;  // our collider
  Collider* other_collider = nullptr;
};

class Behaviour : public Component {
 public:
  // When the object is made or loaded, even inactive.
  virtual void Created() {}
  // Once, before the first frame or physics tick while active.
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnFocus(bool /*focused*/) {}
  // Broadcast message receivers: return true when `message` names one of them.
  virtual bool OnMessage(std::string_view /*message*/) { return false; }

  bool Started() const { return started_; }

 private:
  friend class Scene;
  bool started_ = false;
  bool created_ = false;
};

}  // namespace eng
