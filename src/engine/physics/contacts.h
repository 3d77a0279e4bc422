// Contact bookkeeping of the physics world (internal): touching collider pairs, the
// entries queued during a step, the non-dynamic pairs Box2D leaves out, and delivery.
// Main thread only; it calls nothing back.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace eng {

class Collider;

class ContactTracker : public b2ContactListener {
 public:
  // Box2D callbacks (inside the step, or while fixtures are destroyed): bookkeeping only.
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;

  // Tests the colliders that moved in step `step` against the non-dynamic colliders they
  // overlap (pairs with a trigger, or solid pairs with a body on either side).
  void ScanNonDynamicPairs(const b2World& world, const std::vector<Collider*>& moved,
                           uint64_t step);
  // Call before the collider's fixtures are destroyed or replaced.
  void ForgetFixtures(const Collider* c);
  // Call when the collider goes away for good.
  void ForgetCollider(const Collider* c);

  // Delivers the queued entries to behaviours.
  void Dispatch();

  size_t TouchingPairs() const { return counts_.size(); }

 private:
  struct Pair {
    const void* a;
    const void* b;
    bool operator==(const Pair&) const = default;
  };
  struct PairHash {
    size_t operator()(const Pair& p) const {
      auto x = reinterpret_cast<uintptr_t>(p.a), y = reinterpret_cast<uintptr_t>(p.b);
      return std::hash<uintptr_t>()(x * 0x9E3779B97F4A7C15ull ^ y);
    }
  };
  static Pair Key(const void* a, const void* b) { return a < b ? Pair{a, b} : Pair{b, a}; }
  // Fixtures of two colliders, older collider first (the order entries are reported in).
  static Pair FixtureKey(const b2Fixture* f, const b2Fixture* g);
  void Touch(Collider* a, Collider* b);
  void Untouch(Collider* a, Collider* b);
  // Whether the scan tests a moved fixture `f` (of `c`) against `g` at all.
  static bool Considered(const Collider* c, const b2Fixture* f, const b2Fixture* g, uint64_t step);
  // The non-dynamic fixtures' boxes sorted along x, made once per scan; one sweep over
  // them marks the moved colliders whose boxes meet one they could pair with. The others
  // need no query of the tree.
  void IndexBoxes(const b2World& world);
  void MarkMayPair(uint64_t step);

  std::unordered_map<Pair, int, PairHash> counts_;  // collider pair -> touching fixture pairs
  std::unordered_set<Pair, PairHash> own_;          // non-dynamic fixture pairs overlapping
  std::vector<std::pair<Collider*, Collider*>> entries_;
  std::vector<Pair> found_;  // scratch
  struct BoxKey {
    float x;     // the box's lower x
    uint32_t i;  // into boxes_
  };
  std::vector<const b2Fixture*> boxes_, last_boxes_, wide_;
  std::vector<BoxKey> box_order_;
  float widest_ = 0;  // of the boxes in box_order_ (wider ones are in wide_)
  bool indexed_ = false;
};

}  // namespace eng
