/*
 * Turns pointer events into presses, clicks and drags on widgets, and advances tweens, grids and
 * scroll views once per frame. A press goes through Pick, which searches the draw order from the
 * top down; the widget found is remembered until the release. Clicks from the pointer and from
 * ClickObject meet in Deliver, which hands them to the modal handler or else to the filters and
 * then the click handler. Run works in the Animate phase from cached component lists, and a small
 * second system clears the per-frame flags at the end of the frame.
 */
#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"

namespace eng {

// The search starts at the object itself, so a root finds itself. A null object gives null.
const UIRoot* FindUiRoot(const Object* o) {
  for (; o; o = o->Parent())
    if (auto* r = o->Get<UIRoot>()) return r;
  return nullptr;
}

Vec2 UiScale(const Object* o) {
  Vec2 s = o->LossyScale();
  const UIRoot* root = FindUiRoot(o);
  if (!root) return s;
  Vec2 r = root->GetObject()->LossyScale();
  // A root at 1/80 and a widget at 1/40 give 2. A root scaled to 0 gives 0 instead of a division
  // by zero.
  return {r.x != 0 ? s.x / r.x : 0, r.y != 0 ? s.y / r.y : 0};
}

Vec2 UiPosition(const Object* o) {
  const UIRoot* root = FindUiRoot(o);
  // The root is the origin of its own space, so it answers zero rather than its place in the
  // scene.
  if (!root || root->GetObject() == o) return root ? Vec2{} : o->Position();
  return root->GetObject()->SceneToLocal(o->Position());
}

// Clears the frame's tap at the end of each frame.
struct UISystem::FrameReset : System {
  UISystem* ui;
  explicit FrameReset(UISystem* u) : ui(u) {}
  void Run(double, double) override { ui->BeginFrame(); }
};

namespace {

// Lists a parent's widgets before those of its children, as they are painted. An inactive or
// destroyed object drops its whole subtree.
void Collect(Object* o, std::vector<Widget*>& out) {
  if (!o->ActiveSelf() || o->Destroyed()) return;
  for (auto& c : o->Components())
    if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->Enabled()) out.push_back(w);
  std::vector<Object*> kids = o->Children();
  // The same order as DrawTree in ui_draw.cpp, including the stable sort for equal depths; Pick
  // depends on the two agreeing.
  std::stable_sort(kids.begin(), kids.end(), [](Object* a, Object* b) {
    auto* wa = a->Get<Widget>();
    auto* wb = b->Get<Widget>();
    return (wa ? wa->Depth : 0) < (wb ? wb->Depth : 0);
  });
  for (Object* k : kids) Collect(k, out);
}

// A point inside every clipping ancestor (panels with Clip, scroll views).
bool InsideClips(const Widget* w, Vec2 p) {
  // Starts at the parent, because the widget's own rectangle is tested separately in Pick.
  for (Object* o = w->GetObject()->Parent(); o; o = o->Parent()) {
    if (auto* sv = o->Get<ScrollView>(); sv && !sv->UiRect().Contains(p)) return false;
    if (auto* pn = o->Get<Panel>(); pn && pn->Clip && !pn->UiRect().Contains(p)) return false;
  }
  return true;
}

ScrollView* ScrollParent(Object* o) {
  for (o = o->Parent(); o; o = o->Parent())
    if (auto* sv = o->Get<ScrollView>()) return sv;
  return nullptr;
}
}  // namespace

struct UISystem::RunCache {
  bool stale = true;
  // Size of the scene's component list at the last search; Run compares it to notice additions,
  // while removals set stale.
  size_t components = 0;
  std::vector<Tween*> tweens;
  std::vector<Grid*> grids;
  std::vector<ScrollView*> scrolls;
};

UISystem::UISystem(Engine& engine) : engine_(engine), run_cache_(std::make_shared<RunCache>()) {
  // Any removal may free a listed component: look again next frame. The hook holds the
  // cache, not this system, so it stays safe whichever goes first.
  engine_.GetScene().AddRemovalHook([cache = run_cache_](Component*) { cache->stale = true; });
  frame_reset_ = std::make_unique<FrameReset>(this);
  engine_.AddSystem(Phase::Animate, this);
  engine_.AddSystem(Phase::EndFrame, frame_reset_.get());
  engine_.SetService<UISystem>(this);
}

UISystem::~UISystem() {
  // Both systems are registered by plain pointer, so they have to be taken out before the members,
  // frame_reset_ among them, are destroyed.
  engine_.RemoveSystem(this);
  engine_.RemoveSystem(frame_reset_.get());
  engine_.SetService<UISystem>(nullptr);
}

UISystem& UISystem::Of(Engine& engine) {
  if (auto* s = engine.Service<UISystem>()) return *s;
  // The constructor registers the new system as the service, so the next call finds it above and
  // makes no second one.
  return *engine.Adopt(std::make_unique<UISystem>(engine));
}

std::vector<Widget*> UISystem::DrawOrder() const {
  std::vector<Widget*> out;
  for (UIRoot* root : engine_.GetScene().FindComponents<UIRoot>())
    if (root->GetObject()->ActiveInHierarchy()) Collect(root->GetObject(), out);
  return out;
}

namespace {
bool Under(const Object* o, const Object* root) {
  for (; o; o = o->Parent())
    if (o == root) return true;
  return false;
}
}  // namespace

void UISystem::SetModal(Object* root, ClickHandler handler) {
  modal_ = root;
  on_modal_click_ = std::move(handler);
  // Drops a press or drag that began before the overlay opened; its release would otherwise click
  // a button now lying beneath the overlay.
  if (pressed_) pressed_->SetVisualState(false, false);
  pressed_ = nullptr;
  dragging_ = nullptr;
}

void UISystem::ClearModal(Object* root) {
  // A root that is not the current one is ignored, so closing an older overlay late does not
  // remove a newer one.
  if (root && root != modal_) return;
  modal_ = nullptr;
  on_modal_click_ = nullptr;
  pressed_ = nullptr;
  dragging_ = nullptr;
}

Widget* UISystem::Pick(Vec2 p) const {
  auto order = DrawOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Widget* w = *it;
    // Widgets that take no input let the press through to whatever lies below them.
    if (!w->TakesInput()) continue;
    if (modal_ && !Under(w->GetObject(), modal_)) continue;
    if (!w->UiRect().Contains(p) || !InsideClips(w, p)) continue;
    return w;
  }
  return nullptr;
}

bool UISystem::Pointer(const UiPointerEvent& e) {
  Vec2 p = ScreenToUi(e.pos);
  switch (e.type) {
    case UiPointerEvent::Type::Down: {
      Widget* w = Pick(p);
      last_pos_ = p;
      drag_velocity_ = 0;
      last_move_time_ = engine_.RealTimeMs();
      // A press elsewhere ends text entry; a press on the focused field itself keeps it.
      if (focused_ && focused_ != w) focused_->SetFocused(false), focused_ = nullptr;
      if (!w) {
        if (modal_) return true;  // the overlay takes every press
        game_tap_ = true;
        return false;
      }
      if (auto* b = dynamic_cast<Button*>(w)) {
        // A disabled button still takes the press, so it neither reacts nor lets the press count
        // as a game tap.
        if (b->IsEnabled) {
          pressed_ = b;
          b->SetVisualState(true, true);
        }
      } else if (auto* sv = dynamic_cast<ScrollView*>(w)) {
        dragging_ = sv;
      } else if (auto* f = dynamic_cast<InputField*>(w)) {
        focused_ = f;
        f->SetFocused(true);
      }
      return true;
    }
    case UiPointerEvent::Type::Move: {
      Vec2 d = p - last_pos_;
      double now = engine_.RealTimeMs();
      // More than 12 units up or down turns a press inside a list into a drag and cancels the
      // click. While a button is held, last_pos_ stays at the press point, so slow movement adds
      // up: 13 units in small steps count the same as one jump.
      if (pressed_ && !dragging_ && std::abs(d.y) > 12)
        if (ScrollView* sv = ScrollParent(pressed_->GetObject())) {
          pressed_->SetVisualState(false, false);
          pressed_ = nullptr;
          dragging_ = sv;
        }
      if (dragging_) {
        dragging_->Drag(d.y);
        // At least 1 ms, so two moves at the same time do not divide by zero. A move of 6 units in
        // 12 ms gives 500 units per second, which Release receives when the drag ends.
        double dt = std::max(1.0, now - last_move_time_) / 1000.0;
        drag_velocity_ = static_cast<float>(d.y / dt);
        last_pos_ = p;
        last_move_time_ = now;
      } else if (!pressed_) {
        last_pos_ = p;
      }
      return pressed_ || dragging_;
    }
    case UiPointerEvent::Type::Up: {
      bool took = pressed_ || dragging_;
      if (dragging_) {
        dragging_->Release(drag_velocity_);
        dragging_ = nullptr;
      }
      if (Button* b = pressed_) {
        // Cleared before the click is delivered, so a handler that opens a modal finds no press in
        // progress.
        pressed_ = nullptr;
        b->SetVisualState(false, false);
        // The release must still find the same button on top, so sliding off it before letting go
        // cancels the click.
        if (Pick(p) == b && b->IsLive() && b->IsEnabled) {
          // Toggles flip first, so the handlers already see the new Value.
          if (auto* t = dynamic_cast<Toggle*>(b)) t->Set(!t->Value);
          Trace::Event("click", {{"name", b->GetObject()->Name()}});
          Deliver(*b, b->GetObject()->Name());
          if (b->HideOnClick) b->GetObject()->SetActive(false);
        }
      }
      return took;
    }
    case UiPointerEvent::Type::Wheel: {
      // Runs at most once, since the step sets w to null; it serves a wheel directly over a scroll
      // view.
      for (Widget* w = Pick(p); w; w = nullptr)
        if (auto* sv = dynamic_cast<ScrollView*>(w)) {
          sv->Wheel(e.wheel);
          return true;
        }
      // A wheel over a button inside a list scrolls the list.
      if (Widget* w = Pick(p))
        if (ScrollView* sv = ScrollParent(w->GetObject())) {
          sv->Wheel(e.wheel);
          return true;
        }
      return false;
    }
  }
  return false;
}

int UISystem::AddClickFilter(ClickFilter f) {
  // Ids count up from 1 and are not reused after a removal, so an old id cannot remove a later
  // filter.
  filters_.emplace_back(next_filter_, std::move(f));
  return next_filter_++;
}

void UISystem::RemoveClickFilter(int id) {
  std::erase_if(filters_, [id](const auto& e) { return e.first == id; });
}

// An open modal bypasses both the filters and the normal handler. Otherwise the filters run in the
// order they were added, and the first to answer true ends the delivery.
void UISystem::Deliver(Button& b, const std::string& name) {
  if (modal_) {
    // The handler may close the modal (and free this handler): call a copy.
    ClickHandler h = on_modal_click_;
    if (h) h(b, name);
    return;
  }
  // A copy: a filter may add or remove filters.
  auto filters = filters_;
  for (auto& [id, f] : filters)
    if (f(b, name)) return;
  if (on_click_) on_click_(b, name);
}

void UISystem::TextInput(std::string_view text) {
  if (focused_ && focused_->IsLive()) focused_->Type(text);
}

void UISystem::BackspaceKey() {
  if (focused_ && focused_->IsLive()) focused_->Backspace();
}

bool UISystem::ClickObject(const std::string& name) {
  for (Button* b : engine_.GetScene().FindComponents<Button>()) {
    if (b->GetObject()->Name() != name || !b->IsLive()) continue;
    if (modal_ && !Under(b->GetObject(), modal_)) continue;
    // The first live match within the modal decides: when it is disabled, later buttons of the
    // same name are not tried.
    if (!b->IsEnabled) return false;
    if (auto* t = dynamic_cast<Toggle*>(b)) t->Set(!t->Value);
    Trace::Event("click", {{"name", name}});
    Deliver(*b, name);
    if (b->HideOnClick) b->GetObject()->SetActive(false);
    return true;
  }
  return false;
}

void UISystem::Run(double dt, double real_dt) {
  RunCache& c = *run_cache_;
  Scene& scene = engine_.GetScene();
  // Components are only appended between removals, so an unchanged count means the same set.
  if (c.stale || c.components != scene.AllComponents().size()) {
    c.tweens = scene.FindComponents<Tween>();
    c.grids = scene.FindComponents<Grid>();
    c.scrolls = scene.FindComponents<ScrollView>();
    c.components = scene.AllComponents().size();
    c.stale = false;
  }
  // Copies: a tween's end may add or remove components (the cache then goes stale).
  std::vector<Tween*> tweens = c.tweens;
  for (Tween* t : tweens)
    if (t->Playing() && t->GetObject()->ActiveInHierarchy())
      t->Advance(t->IgnoreTimeScale ? real_dt : dt);
  if (c.stale) return;  // something went away meanwhile: the rest waits a frame
  // Grids come after the tweens and so place their children after this frame's animation.
  for (Grid* g : c.grids)
    if (g->IsLive()) g->Reposition();
  // The view under the pointer is left out, as Pointer moves it through Drag and a step here would
  // work against the hand.
  for (ScrollView* sv : c.scrolls)
    if (sv->IsLive() && sv != dragging_) sv->Step(real_dt);
}

}  // namespace eng
