#include "engine/physics/contacts.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/trace.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace eng {
namespace {

Collider* Of(const b2Fixture* f) {
  // Box2D 2.4 has no const accessor for fixture user data.
  return reinterpret_cast<Collider*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

struct Gather : b2QueryCallback {
  std::vector<b2Fixture*> found;
  bool ReportFixture(b2Fixture* f) override {
    found.push_back(f);
    return true;
  }
};

void Deliver(Collider* self, Collider* other, bool trigger) {
  Object* own = self->GetObject();
  Rigidbody2D* host = self->AttachedRigidbody();
  Object* body = host ? host->GetObject() : nullptr;
  std::vector<Behaviour*> targets;
  for (Object* o : {own, body == own ? nullptr : body}) {
    if (!o) continue;
    for (const auto& c : o->Components())
      if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->IsLive()) targets.push_back(b);
  }
  for (Behaviour* b : targets) {
    if (!b->IsLive()) continue;  // an earlier callback switched it off
    if (trigger)
      b->OnTriggerEnter(*other);
    else
      b->OnCollisionEnter(Collision{other->GetObject(), self, other});
  }
}

bool Before(const b2Fixture* f, const b2Fixture* g) {
  uint64_t a = Of(f)->Serial(), b = Of(g)->Serial();
  return a != b ? a < b : f < g;
}

}  // namespace

ContactTracker::Pair ContactTracker::FixtureKey(const b2Fixture* f, const b2Fixture* g) {
  return Before(f, g) ? Pair{f, g} : Pair{g, f};
}

void ContactTracker::Touch(Collider* a, Collider* b) {
  if (counts_[Key(a, b)]++ == 0) entries_.emplace_back(a, b);
}

void ContactTracker::Untouch(Collider* a, Collider* b) {
  auto it = counts_.find(Key(a, b));
  if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
}

void ContactTracker::BeginContact(b2Contact* contact) {
  Collider* a = Of(contact->GetFixtureA());
  Collider* b = Of(contact->GetFixtureB());
  if (a && b) Touch(a, b);
}

void ContactTracker::EndContact(b2Contact* contact) {
  Collider* a = Of(contact->GetFixtureA());
  Collider* b = Of(contact->GetFixtureB());
  if (a && b) Untouch(a, b);
}

bool ContactTracker::Considered(const Collider* c, const b2Fixture* f, const b2Fixture* g,
                                uint64_t step) {
  if (g->GetBody() == f->GetBody() || g->GetBody()->GetType() == b2_dynamicBody) return false;
  const Collider* d = Of(g);
  if (d == c) return false;
  if (d->moved_ == step && !Before(f, g)) return false;  // the other side's query tests it
  if (!f->IsSensor() && !g->IsSensor()) {
    // Solid pairs count only when a body is involved: scenery never touches itself.
    if (!c->host_ && !d->host_) return false;
  } else if (!c->host_ && !d->host_ && c->GetObject() == d->GetObject()) {
    return false;  // two shapes of one static object
  }
  return true;
}

void ContactTracker::IndexBoxes(const b2World& world) {
  // Boxes wider than this are few (ground strips, long triggers); each is tested alone
  // rather than widening every search along x.
  constexpr float kWide = 1.5f;
  // The same fixtures in the same order as last time keep last time's order, which one
  // pass of insertion mends (scenery moves together); anything else sorts afresh.
  boxes_.swap(last_boxes_);
  boxes_.clear();
  wide_.clear();
  widest_ = 0;
  indexed_ = true;
  for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
    if (b->GetType() == b2_dynamicBody || !b->IsEnabled()) continue;
    for (const b2Fixture* g = b->GetFixtureList(); g; g = g->GetNext()) {
      const b2AABB& box = g->GetAABB(0);
      float w = box.upperBound.x - box.lowerBound.x;
      // Sorting needs ordered keys; the tree's own query handles anything else.
      if (!std::isfinite(box.lowerBound.x) || !std::isfinite(w)) indexed_ = false;
      if (w > kWide) {
        wide_.push_back(g);
        continue;
      }
      widest_ = std::max(widest_, w);
      boxes_.push_back(g);
    }
  }
  if (!indexed_) {
    last_boxes_.clear();
    return;
  }
  auto before = [](const BoxKey& a, const BoxKey& b) { return a.x != b.x ? a.x < b.x : a.i < b.i; };
  if (boxes_ == last_boxes_ && box_order_.size() == boxes_.size()) {
    for (BoxKey& k : box_order_) k.x = boxes_[k.i]->GetAABB(0).lowerBound.x;
    for (size_t i = 1; i < box_order_.size(); i++) {
      BoxKey k = box_order_[i];
      size_t j = i;
      for (; j > 0 && before(k, box_order_[j - 1]); j--) box_order_[j] = box_order_[j - 1];
      box_order_[j] = k;
    }
  } else {
    box_order_.clear();
    for (size_t i = 0; i < boxes_.size(); i++)
      box_order_.push_back({boxes_[i]->GetAABB(0).lowerBound.x, static_cast<uint32_t>(i)});
    std::sort(box_order_.begin(), box_order_.end(), before);
  }
}

void ContactTracker::MarkMayPair(uint64_t step) {
  auto mark = [step](const b2Fixture* f, const b2Fixture* g) {
    Collider* c = Of(f);
    if (c->moved_ == step && c->may_pair_ != step && Considered(c, f, g, step)) c->may_pair_ = step;
  };
  auto meet = [&](const b2Fixture* f, const b2Fixture* g) {
    if (!b2TestOverlap(f->GetAABB(0), g->GetAABB(0))) return;
    mark(f, g);
    mark(g, f);
  };
  // Sweep along x: a box meets only those that start before it ends.
  for (size_t a = 0; a < box_order_.size(); a++) {
    const b2Fixture* f = boxes_[box_order_[a].i];
    float end = f->GetAABB(0).upperBound.x;
    for (size_t b = a + 1; b < box_order_.size() && box_order_[b].x <= end; b++)
      meet(f, boxes_[box_order_[b].i]);
  }
  for (size_t w = 0; w < wide_.size(); w++) {
    const b2AABB& box = wide_[w]->GetAABB(0);
    auto from = box_order_.begin();
    // A narrow box that reaches this one starts at most widest_ before it; the margin
    // covers rounding (far from the origin every box is tried).
    if (std::abs(box.lowerBound.x) < 1e6f)
      from =
          std::lower_bound(box_order_.begin(), box_order_.end(), box.lowerBound.x - 2 * widest_ - 1,
                           [](const BoxKey& k, float x) { return k.x < x; });
    for (auto it = from; it != box_order_.end() && it->x <= box.upperBound.x; ++it)
      meet(wide_[w], boxes_[it->i]);
    for (size_t v = w + 1; v < wide_.size(); v++) meet(wide_[w], wide_[v]);
  }
}

void ContactTracker::ScanNonDynamicPairs(const b2World& world, const std::vector<Collider*>& moved,
                                         uint64_t step) {
  found_.clear();
  Gather gather;
  // A query of the tree costs about as much as indexing ten boxes: index only when many
  // moved for the boxes there are (a scrolling map), not for a few movers among scenery.
  if (moved.size() > 1 && moved.size() * 10 >= static_cast<size_t>(world.GetBodyCount())) {
    IndexBoxes(world);
    if (indexed_) MarkMayPair(step);
  } else {
    indexed_ = false;
  }
  for (Collider* c : moved) {
    for (b2Fixture* f : c->fixtures_) {
      if (f->GetBody()->GetType() == b2_dynamicBody) continue;  // Box2D pairs those
      // Only tight boxes that overlap can pair: when the sweep met none for this
      // collider, the tree's query (whose order the entries keep) would find none either.
      if (indexed_ && c->may_pair_ != step && f->GetBody()->IsEnabled()) continue;
      gather.found.clear();
      const b2AABB& box = f->GetAABB(0);
      world.QueryAABB(&gather, box);
      for (b2Fixture* g : gather.found) {
        if (!Considered(c, f, g, step)) continue;
        if (!b2TestOverlap(box, g->GetAABB(0))) continue;
        if (!b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, f->GetBody()->GetTransform(),
                           g->GetBody()->GetTransform()))
          continue;
        found_.push_back(FixtureKey(f, g));
      }
    }
  }
  if (own_.empty() && found_.empty()) return;
  std::unordered_set<Pair, PairHash> now(found_.begin(), found_.end());
  for (auto it = own_.begin(); it != own_.end();) {
    Collider* a = Of(static_cast<const b2Fixture*>(it->a));
    Collider* b = Of(static_cast<const b2Fixture*>(it->b));
    if ((a->moved_ == step || b->moved_ == step) && !now.count(*it)) {
      Untouch(a, b);
      it = own_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Pair& p : found_)
    if (own_.insert(p).second)
      Touch(Of(static_cast<const b2Fixture*>(p.a)), Of(static_cast<const b2Fixture*>(p.b)));
}

void ContactTracker::ForgetFixtures(const Collider* c) {
  for (auto it = own_.begin(); it != own_.end();) {
    Collider* a = Of(static_cast<const b2Fixture*>(it->a));
    Collider* b = Of(static_cast<const b2Fixture*>(it->b));
    if (a == c || b == c) {
      Untouch(a, b);
      it = own_.erase(it);
    } else {
      ++it;
    }
  }
}

void ContactTracker::ForgetCollider(const Collider* c) {
  ForgetFixtures(c);
  for (auto it = counts_.begin(); it != counts_.end();)
    it = (it->first.a == c || it->first.b == c) ? counts_.erase(it) : std::next(it);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [c](const auto& e) { return e.first == c || e.second == c; }),
                 entries_.end());
}

void ContactTracker::Dispatch() {
  if (entries_.empty()) return;
  std::vector<std::pair<Collider*, Collider*>> list;
  list.swap(entries_);
  for (auto [a, b] : list) {
    if (!a->IsLive() || !b->IsLive()) continue;
    bool trigger = a->IsTrigger || b->IsTrigger;
    if (Trace::Enabled())
      Trace::Event("contact", {{"kind", trigger ? "trigger" : "collision"},
                               {"a", a->GetObject()->Path()},
                               {"b", b->GetObject()->Path()}});
    Deliver(a, b, trigger);
    Deliver(b, a, trigger);
  }
}

}  // namespace eng
