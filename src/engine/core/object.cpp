/*
 * Keeps a tree of objects in which each transform is stored relative to the parent and worked out
 * by walking the hierarchy, while activity is cached in live_ and pushed downwards. A change of
 * flag or parent runs in a fixed order: note the old activity, make the change, call UpdateLive,
 * then let NotifyActive compare old with new and tell the components. An object owns its
 * components, but the scene lists them too. Removal is therefore split: here a component is
 * disabled and unlisted, and Scene::Flush frees it later.
 */
#include "engine/core/object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene.h"

namespace eng {

Scene* Component::GetScene() const {
  return owner_ ? owner_->GetScene() : nullptr;
}

Object::Object(Scene* scene, std::string name) : scene_(scene), name_(std::move(name)) {}

Object::~Object() = default;

void Object::UpdateLive() {
  std::vector<Object*> stack{this};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    // The parent's live_ already sums up everything above it, and a parent is popped before its
    // children, so one look upwards is enough.
    bool live = (!o->parent_ || o->parent_->live_) && o->active_ && !o->template_ && !o->destroyed_;
    if (live == o->live_ && o != this) continue;  // its subtree follows from it unchanged
    o->live_ = live;
    for (auto* ch : o->children_) stack.push_back(ch);
  }
}

void Object::NotifyActive(bool was_active) {
  bool now = ActiveInHierarchy();
  if (now == was_active) return;
  std::vector<Object*> stack{this};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    // The starting object is exempt: SetActive(false) has already cleared its flag, yet its
    // components must still be told.
    if (!o->active_ && o != this) continue;  // its subtree stays inactive either way
    for (auto& c : o->components_) c->ActiveChanged(now);
    for (auto* ch : o->children_) stack.push_back(ch);
  }
}

void Object::SetActive(bool active) {
  if (active_ == active) return;
  bool was = ActiveInHierarchy();
  active_ = active;
  UpdateLive();
  NotifyActive(was);
}

void Object::SetTemplate(bool on) {
  if (template_ == on) return;
  bool was = ActiveInHierarchy();
  template_ = on;
  UpdateLive();
  NotifyActive(was);
}

void Object::SetParent(Object* parent) {
  if (parent == parent_ || parent == this) return;
  // Moving an object below its own descendant would close a loop, and the walks up the parents
  // would never end.
  if (parent && parent->IsDescendantOf(this)) return;
  bool was = ActiveInHierarchy();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = parent;
  Touch();
  if (parent_) parent_->children_.push_back(this);
  UpdateLive();
  NotifyActive(was);
}

int Object::SiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

Object* Object::Child(std::string_view name) const {
  for (auto* ch : children_)
    if (ch->name_ == name) return ch;
  return nullptr;
}

// Direct children are tried before any subtree, so with children B (holding an X) and X, the
// direct X wins over the one inside B.
Object* Object::FindDeep(std::string_view name) {
  if (name_ == name) return this;
  if (auto* c = Child(name)) return c;
  for (auto* ch : children_)
    if (auto* r = ch->FindDeep(name)) return r;
  return nullptr;
}

bool Object::IsDescendantOf(const Object* other) const {
  for (const Object* o = parent_; o; o = o->parent_)
    if (o == other) return true;
  return false;
}

std::string Object::Path() const {
  return parent_ ? parent_->Path() + "/" + name_ : name_;
}

// Each level scales, then rotates, then moves. With position (10,0), scale (2,2) and rotation 90,
// the point (1,0) becomes (2,0), then (0,2), then (10,2).
Vec2 Object::LocalToScene(Vec2 p) const {
  for (const Object* o = this; o; o = o->parent_)
    p = o->local_pos_ + Rotate(p.Scaled(o->local_scale_), o->local_rot_);
  return p;
}

Vec2 Object::LocalVectorToScene(Vec2 v) const {
  for (const Object* o = this; o; o = o->parent_)
    v = Rotate(v.Scaled(o->local_scale_), o->local_rot_);
  return v;
}

// Undoes LocalToScene from the root inwards, each level in reverse order: move, rotate, scale. An
// axis with scale 0 has no inverse and gives 0 instead of dividing by zero.
Vec2 Object::SceneToLocal(Vec2 p) const {
  if (parent_) p = parent_->SceneToLocal(p);
  p = Rotate(p - local_pos_, -local_rot_);
  return {local_scale_.x != 0 ? p.x / local_scale_.x : 0,
          local_scale_.y != 0 ? p.y / local_scale_.y : 0};
}

Vec2 Object::Position() const {
  return parent_ ? parent_->LocalToScene(local_pos_) : local_pos_;
}

void Object::SetPosition(Vec2 p) {
  SetLocalPosition(parent_ ? parent_->SceneToLocal(p) : p);
}

void Object::SceneFrame(Vec2& position, Vec2& ex, Vec2& ey, float& rotation) const {
  // As Rotate does: cos and sin once per level, for the three vectors turned there. The
  // walk keeps its vectors in locals (the outputs might alias what it reads), with the
  // same operations in the same order as turning Vec2s.
  auto turn = [](Vec2 v, float c, float s) -> Vec2 {
    return {v.x * c - v.y * s, v.x * s + v.y * c};
  };
  auto cos_sin = [](float degrees, float& c, float& s) {
    float r = degrees * kPi / 180.0f;
    // An unrotated level skips the trigonometry; s takes r itself, so a negative zero keeps its
    // sign as it would through sin.
    if (r == 0) {
      c = 1.0f;
      s = r;
    } else {
      c = std::cos(r);
      s = std::sin(r);
    }
  };
  float c, s;
  cos_sin(local_rot_, c, s);
  Vec2 x = turn(Vec2{1, 0}.Scaled(local_scale_), c, s);
  Vec2 y = turn(Vec2{0, 1}.Scaled(local_scale_), c, s);
  Vec2 p = local_pos_;
  float r = 0;
  r += local_rot_;  // from zero as Rotation() sums: the sign of a zero stays the same
  for (const Object* o = parent_; o; o = o->parent_) {
    const Vec2 scale = o->local_scale_;
    cos_sin(o->local_rot_, c, s);
    p = o->local_pos_ + turn(p.Scaled(scale), c, s);
    x = turn(x.Scaled(scale), c, s);
    y = turn(y.Scaled(scale), c, s);
    r += o->local_rot_;
  }
  ex = x;
  ey = y;
  position = p;
  rotation = NormalizeDegrees(r);
}

float Object::Rotation() const {
  float r = 0;
  for (const Object* o = this; o; o = o->parent_) r += o->local_rot_;
  return NormalizeDegrees(r);
}

// With the parent at 350, asking for 10 gives -340, which SetLocalRotation normalizes to 20.
void Object::SetRotation(float degrees) {
  float parent_rot = parent_ ? parent_->Rotation() : 0;
  SetLocalRotation(degrees - parent_rot);
}

// Multiplies axis by axis and ignores rotation: (2,1) under (1,3) gives (2,3) even if the child is
// turned by 90 degrees.
Vec2 Object::LossyScale() const {
  Vec2 s = local_scale_;
  for (const Object* o = parent_; o; o = o->parent_) s = s.Scaled(o->local_scale_);
  return s;
}

Component* Object::AddComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  // The owner is set and the component stored before the scene's observers hear of it, and
  // Attached comes last.
  if (scene_) scene_->ComponentAdded(raw);
  raw->Attached();
  return raw;
}

void Object::RemoveComponent(Component* c) {
  if (std::find(removed_.begin(), removed_.end(), c) != removed_.end()) return;
  for (auto& own : components_)
    if (own.get() == c) {
      c->SetEnabled(false);
      // Tested before c joins removed_, so an object is queued once however many of its components
      // go before the Flush.
      if (removed_.empty() && scene_) scene_->removing_.push_back(this);
      removed_.push_back(c);
      if (scene_) scene_->ComponentRemoved(c);
      return;
    }
}

Component* Object::GetByKind(std::string_view kind) const {
  for (auto& c : components_)
    if (c->Kind() == kind) return c.get();
  return nullptr;
}

bool Object::SendMessage(std::string_view message) {
  bool any = false;
  // The size is read again on each turn because OnMessage may add components, which then get the
  // message too.
  for (size_t i = 0; i < components_.size(); i++)
    if (auto* b = dynamic_cast<Behaviour*>(components_[i].get())) any |= b->OnMessage(message);
  return any;
}

}  // namespace eng
