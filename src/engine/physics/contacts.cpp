#include "engine/physics/contacts.h"

#include <algorithm>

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

void ContactTracker::ScanNonDynamicPairs(const b2World& world, const std::vector<Collider*>& moved,
                                         uint64_t step) {
  found_.clear();
  Gather gather;
  for (Collider* c : moved) {
    for (b2Fixture* f : c->fixtures_) {
      if (f->GetBody()->GetType() == b2_dynamicBody) continue;  // Box2D pairs those
      gather.found.clear();
      const b2AABB& box = f->GetAABB(0);
      world.QueryAABB(&gather, box);
      for (b2Fixture* g : gather.found) {
        if (g->GetBody() == f->GetBody() || g->GetBody()->GetType() == b2_dynamicBody) continue;
        Collider* d = Of(g);
        if (d == c) continue;
        if (d->moved_ == step && !Before(f, g)) continue;  // the other side's query tests it
        if (!f->IsSensor() && !g->IsSensor()) {
          // Solid pairs count only when a body is involved: scenery never touches itself.
          if (!c->host_ && !d->host_) continue;
        } else if (!c->host_ && !d->host_ && c->GetObject() == d->GetObject()) {
          continue;  // two shapes of one static object
        }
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
