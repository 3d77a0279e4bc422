/*
 * Runs the life of the objects and their components, from creation and copying through starts,
 * ticks and messages to release. ComponentAdded lists a behaviour, FinishLoad calls its Created,
 * StartPending calls its Start once it is live, and the ticks reach only started ones. Destroy
 * marks objects and Object::RemoveComponent unlists components, but the memory stays until Flush,
 * so a pass already under way can still read its pointers. Callbacks may change the scene in the
 * middle of a walk, which is why passes over the behaviours go by index or over a copy of the
 * list.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <unordered_set>

namespace eng {
namespace {
// One count for every scene, so that a version never repeats at a reused address.
uint64_t g_components_version = 0;
}  // namespace

Scene::~Scene() {
  // Makes a Flush called from a hook or from Detaching return at once, so it can't erase from
  // objects_ during this walk.
  flushing_ = true;
  // Free children before parents so Detaching sees a whole hierarchy above it.
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
    for (auto& c : (*it)->components_) {
      for (auto& hook : removal_hooks_) hook(c.get());
      c->Detaching();
    }
  removal_hooks_.clear();
  objects_.clear();
}

Object* Scene::NewObject(std::string name, Object* parent) {
  objects_.push_back(std::make_unique<Object>(this, std::move(name)));
  Object* o = objects_.back().get();
  o->seq_ = next_seq_++;
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o);
  }
  // live_ starts out true, so an object made under an inactive parent needs it worked out here.
  o->UpdateLive();
  return o;
}

// Builds the copy without telling the scene about its components; Copy does that once the whole
// tree stands.
Object* Scene::CopyTree(const Object& src, Object* parent) {
  Object* o = NewObject(src.name_, parent);
  o->active_ = src.active_;
  o->template_ = src.template_;
  o->local_pos_ = src.local_pos_;
  o->local_rot_ = src.local_rot_;
  o->local_scale_ = src.local_scale_;
  o->z_ = src.z_;
  // The transform fields were written past their setters, so the change has to be stamped by hand.
  o->Touch();
  o->UpdateLive();
  for (auto& c : src.components_) {
    // A component waiting for Flush is still in components_, but it must not come back to life in
    // the copy.
    if (std::find(src.removed_.begin(), src.removed_.end(), c.get()) != src.removed_.end())
      continue;
    auto copy = c->Clone();
    if (auto* b = dynamic_cast<Behaviour*>(copy.get())) {
      // Cleared whatever the clone carries, so the copy goes through Created and Start itself.
      b->started_ = false;
      b->created_ = false;
    }
    copy->owner_ = o;
    o->components_.push_back(std::move(copy));
  }
  for (auto* ch : src.children_)
    if (!ch->destroyed_) CopyTree(*ch, o);
  return o;
}

Object* Scene::Copy(const Object& source, Object* parent) {
  // CopyTree appends to objects_, so the copy begins at this index.
  size_t first = objects_.size();
  Object* root = CopyTree(source, parent ? parent : source.parent_);
  // Only the root stops being a template; templates nested below it keep their flag.
  root->template_ = false;
  root->UpdateLive();
  for (size_t i = first; i < objects_.size(); i++)
    for (auto& c : objects_[i]->components_) {
      ComponentAdded(c.get());
      c->Attached();
    }
  // Reaches every listed behaviour still waiting for Created, not just those of the copy.
  FinishLoad();
  return root;
}

void Scene::Destroy(Object* object) {
  if (!object || object->destroyed_) return;
  bool was = object->ActiveInHierarchy();
  std::vector<Object*> stack{object};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    // A subtree destroyed earlier is already in doomed_, and a second entry would detach its
    // components twice.
    if (o->destroyed_) continue;
    // Below the first, an ancestor is already gone: none of them is live any more.
    if (o != object) o->live_ = false;
    if (was && o->active_) {
      for (auto& c : o->components_) c->ActiveChanged(false);
    }
    o->destroyed_ = true;
    o->live_ = false;
    // Within one call a parent enters the list before what lies below it, so Flush, walking
    // backwards, meets the children first.
    doomed_.push_back(o);
    for (auto* ch : o->children_) stack.push_back(ch);
  }
}

// Works in two stages: single components taken off objects, then whole destroyed objects. A call
// made from one of its own callbacks returns at once.
void Scene::Flush() {
  if (flushing_) return;
  flushing_ = true;
  // Components removed one by one, in load order of their objects.
  std::vector<Object*> removing;
  // Swapping leaves removing_ empty for objects that the callbacks queue while this list is
  // walked.
  removing.swap(removing_);
  std::sort(removing.begin(), removing.end(),
            [](const Object* a, const Object* b) { return a->seq_ < b->seq_; });
  for (Object* o : removing) {
    if (o->removed_.empty()) continue;
    for (Component* c : o->removed_) {
      for (auto& hook : removal_hooks_) hook(c);
      c->Detaching();
      auto& list = o->components_;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [c](const std::unique_ptr<Component>& p) { return p.get() == c; }),
                 list.end());
    }
    o->removed_.clear();
  }
  if (!doomed_.empty()) {
    std::vector<Object*> doomed;
    doomed.swap(doomed_);
    std::unordered_set<Object*> set(doomed.begin(), doomed.end());
    // Callbacks of the first stage may have queued objects that are freed below; the next Flush
    // would follow dangling pointers.
    removing_.erase(std::remove_if(removing_.begin(), removing_.end(),
                                   [&](Object* o) { return set.count(o) > 0; }),
                    removing_.end());
    // Deepest first, so a child detaches while its parent still exists.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
      Object* o = *it;
      for (auto& c : o->components_) {
        // Components removed singly left the scene's lists in RemoveComponent; those of a
        // destroyed object are still listed until here.
        ComponentRemoved(c.get());
        for (auto& hook : removal_hooks_) hook(c.get());
        c->Detaching();
      }
    }
    for (Object* o : doomed) {
      // Only the top of a destroyed subtree hangs on a surviving parent; the rest goes together
      // with its own parent.
      if (o->parent_ && !set.count(o->parent_)) {
        auto& sib = o->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
      }
    }
    objects_.erase(
        std::remove_if(objects_.begin(), objects_.end(),
                       [&](const std::unique_ptr<Object>& p) { return set.count(p.get()) > 0; }),
        objects_.end());
  }
  flushing_ = false;
}

void Scene::FinishLoad() {
  // Index loop: Created may make more objects, which then get theirs too.
  for (size_t i = 0; i < behaviours_.size(); i++) {
    Behaviour* b = behaviours_[i];
    if (b->created_) continue;
    // Set before the call: Created may copy an object, and the FinishLoad inside Copy would
    // otherwise call it again.
    b->created_ = true;
    b->Created();
  }
}

std::vector<Object*> Scene::Objects() const {
  std::vector<Object*> out;
  out.reserve(objects_.size());
  for (auto& o : objects_)
    if (!o->destroyed_) out.push_back(o.get());
  return out;
}

Object* Scene::Find(std::string_view name) const {
  for (auto& o : objects_)
    if (!o->destroyed_ && o->name_ == name) return o.get();
  return nullptr;
}

std::vector<Object*> Scene::FindAll(std::string_view name) const {
  std::vector<Object*> out;
  for (auto& o : objects_)
    if (!o->destroyed_ && o->name_ == name) out.push_back(o.get());
  return out;
}

Object* Scene::FindWithKind(std::string_view name, std::string_view kind) const {
  for (auto& o : objects_)
    if (!o->destroyed_ && o->name_ == name && o->GetByKind(kind)) return o.get();
  return nullptr;
}

void Scene::Broadcast(std::string_view message) {
  // Collected first, so objects made by a handler don't get the message. Whether a target was
  // destroyed is asked again at its turn, but not whether it is still active.
  std::vector<Object*> targets;
  for (auto& o : objects_)
    if (o->ActiveInHierarchy()) targets.push_back(o.get());
  for (Object* o : targets)
    if (!o->destroyed_) o->SendMessage(message);
}

void Scene::BroadcastToKind(std::string_view kind, std::string_view message) {
  std::vector<Behaviour*> targets;
  for (auto* b : behaviours_)
    if (b->Kind() == kind) targets.push_back(b);
  for (auto* b : targets)
    if (!b->GetObject()->destroyed_) b->OnMessage(message);
}

void Scene::ComponentAdded(Component* c) {
  components_version_ = ++g_components_version;
  components_.push_back(c);
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    behaviours_.push_back(b);
    if (!b->started_) unstarted_.push_back(b);
  }
  // Observers run last, when the lists and the version already include the component.
  for (size_t i = 0; i < observers_.size(); i++) observers_[i].second(c, true);
}

int Scene::AddComponentObserver(ComponentObserver observer) {
  observers_.emplace_back(next_observer_, std::move(observer));
  // Ids count up from 1 and are not handed out again, so an old id can't remove a later observer.
  return next_observer_++;
}

void Scene::RemoveComponentObserver(int id) {
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                  [id](const auto& o) { return o.first == id; }),
                   observers_.end());
}

// Only takes the component off the lists; its object still owns it until Flush.
void Scene::ComponentRemoved(Component* c) {
  components_version_ = ++g_components_version;
  // Entries are blanked, not erased, because StartPending may be going through them by index.
  for (auto& a : after_starts_)
    if (a.first == c) a.first = nullptr;
  components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), b), behaviours_.end());
    if (!b->started_)
      unstarted_.erase(std::remove(unstarted_.begin(), unstarted_.end(), b), unstarted_.end());
  }
  for (size_t i = 0; i < observers_.size(); i++) observers_[i].second(c, false);
}

void Scene::ForEachLiveBehaviour(const std::function<void(Behaviour&)>& fn) {
  // The outermost pass reuses one snapshot buffer; a pass inside a callback makes its own.
  std::vector<Behaviour*> own;
  std::vector<Behaviour*>& snapshot = walking_ ? own : walk_buffer_;
  snapshot.assign(behaviours_.begin(), behaviours_.end());
  // Puts the flag back on every way out, an exception included; otherwise later outermost passes
  // would no longer use the shared buffer.
  struct Walking {
    bool& flag;
    bool was;
    ~Walking() { flag = was; }
  } walking{walking_, walking_};
  walking_ = true;
  // Liveness is tested at each behaviour's turn, so one switched off by an earlier callback is
  // passed over.
  for (Behaviour* b : snapshot) {
    // A behaviour removed earlier in this pass has left behaviours_ but is still owned.
    if (b->IsLive() && !b->GetObject()->destroyed_) fn(*b);
  }
}

// The owner serves only as a key to compare. Null means gone, so a function given with a null
// owner is dropped without running.
void Scene::AfterStarts(const Component* owner, std::function<void()> fn) {
  after_starts_.emplace_back(owner, std::move(fn));
}

void Scene::StartPending() {
  RunStarts();
  while (!after_starts_.empty()) {
    // By index: a call may ask for more (they wait for the next round) or remove owners.
    size_t n = after_starts_.size();
    for (size_t i = 0; i < n; i++) {
      if (!after_starts_[i].first) continue;
      after_starts_[i].first = nullptr;
      // Moved out before the call, since fn may append to after_starts_ and make the vector move
      // its entries.
      auto fn = std::move(after_starts_[i].second);
      fn();
    }
    // Drops just this round's entries. If two are queued and the first asks for a third, n is 2,
    // both run and go, and the third runs in the next round.
    after_starts_.erase(after_starts_.begin(),
                        after_starts_.begin() + static_cast<std::ptrdiff_t>(n));
    RunStarts();
  }
}

void Scene::RunStarts() {
  // Only the ones not started yet, in the order of behaviours_ (a snapshot, as there).
  if (unstarted_.empty()) return;
  // Most passes find none due (behaviours of sections not live wait here): no snapshot.
  if (std::none_of(unstarted_.begin(), unstarted_.end(), [](const Behaviour* b) {
        return !b->started_ && b->IsLive() && !b->GetObject()->destroyed_;
      }))
    return;
  std::vector<Behaviour*> snapshot = unstarted_;
  bool any = false;
  for (Behaviour* b : snapshot) {
    // Asked again at each turn, because an earlier Start may have deactivated or destroyed this
    // one. One that is merely inactive stays in unstarted_ for a later pass.
    if (b->started_ || !b->IsLive() || b->GetObject()->destroyed_) continue;
    // A behaviour removed earlier in this pass has left behaviours_ but is still owned.
    if (std::find(behaviours_.begin(), behaviours_.end(), b) == behaviours_.end()) continue;
    // Set before Start, so a StartPending called from inside it won't start the same behaviour
    // twice.
    b->started_ = true;
    any = true;
    b->Start();
  }
  if (any)
    unstarted_.erase(std::remove_if(unstarted_.begin(), unstarted_.end(),
                                    [](const Behaviour* b) { return b->started_; }),
                     unstarted_.end());
}

// A live behaviour that has not started yet is passed over, so Start comes before its first
// FixedUpdate.
void Scene::FixedTick() {
  ForEachLiveBehaviour([](Behaviour& b) {
    if (b.started_) b.FixedUpdate();
  });
}

void Scene::FrameTick() {
  ForEachLiveBehaviour([](Behaviour& b) {
    if (b.started_) b.Update();
  });
}

// Unlike the ticks, this doesn't ask for started_: a live behaviour may hear of focus before its
// Start.
void Scene::FocusChanged(bool focused) {
  ForEachLiveBehaviour([focused](Behaviour& b) { b.OnFocus(focused); });
}

}  // namespace eng
