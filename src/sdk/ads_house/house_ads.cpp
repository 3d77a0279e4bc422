/*
 * Draws a full-screen advert and a bottom strip over the game, and runs delayed calls for the ad
 * SDKs. The overlay is built hidden on first need; after that, showing and hiding only switch its
 * panels on and off. The engine calls Run, which moves or ends the video and then fires due
 * timers. A click on the close button also ends a video, and both endings go through one function
 * that reports back once. A registry keyed by engine gives each engine its own instance.
 */
#include "sdk/ads_house/house_ads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/trace.h"
#include "engine/render/camera.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/widget.h"
#include "sdk/ads_house/house_settings.h"

namespace sdk::ads {
namespace {

constexpr const char* kInk = "#2b2340";
const char* const kPigs[] = {"pig_001", "pig_002", "pig_003", "pig_004"};
// Paired with kPigs by index. _Animate steps through both modulo 4, so the two lists and that
// number must change together.
const char* const kLooks[] = {"Classic pink", "Shiny gold", "Blue ninja", "Green dino"};

std::map<const eng::Engine*, HouseAds*>& Registry() {
  static std::map<const eng::Engine*, HouseAds*> all;
  return all;
}

// Skips the # and adds full alpha: "#ffcc00" becomes 0xffcc00ff.
eng::Color Hex(const char* h) {
  unsigned v = 0;
  std::sscanf(h + 1, "%x", &v);
  return eng::Color::FromRgba((v << 8) | 0xff);
}

eng::Object* Child(eng::Scene& s, eng::Object* parent, const char* name, float x, float y) {
  eng::Object* o = s.NewObject(name, parent);
  o->SetLocalPosition({x, y});
  return o;
}

eng::SpriteWidget* Sprite(eng::Object* o, const char* sprite, float w, float h, float border = 0) {
  auto* s = o->Add<eng::SpriteWidget>();
  s->Atlas = "ui";
  s->Sprite = sprite;
  s->Size = {w, h};
  if (border > 0) {
    s->Type = "sliced";
    s->Border = border;
  }
  return s;
}

eng::Label* Text(eng::Object* o, const std::string& text, int size, const char* tint, float w,
                 const char* align = "center") {
  auto* l = o->Add<eng::Label>();
  l->Text = text;
  l->FontSize = size;
  l->Tint = Hex(tint);
  l->Outline = Hex(kInk);
  l->Size = {w, size * 1.5f};
  l->Align = align;
  return l;
}

}  // namespace

HouseAds::HouseAds(eng::Engine& engine) : engine_(engine) {
  engine_.AddSystem(eng::Phase::Tasks, this);
  Registry()[&engine_] = this;
}

HouseAds::~HouseAds() {
  // The UI system clears its service entry when it goes first.
  if (auto* ui = engine_.Service<eng::UISystem>(); ui && click_filter_)
    ui->RemoveClickFilter(click_filter_);
  engine_.RemoveSystem(this);
  Registry().erase(&engine_);
}

// The constructor enters the object in the registry and the engine takes ownership of it, so the
// next call finds the same one.
HouseAds& HouseAds::Of(eng::Engine& engine) {
  if (HouseAds* h = Find(&engine)) return *h;
  return *engine.Adopt(std::make_unique<HouseAds>(engine));
}

// Looks the pointer up without following it, so a banner can ask about an engine that may have
// gone.
HouseAds* HouseAds::Find(const eng::Engine* engine) {
  auto it = Registry().find(engine);
  return it == Registry().end() ? nullptr : it->second;
}

// A negative delay counts as 0. The sequence number keeps calls with the same due time in the
// order they were made.
void HouseAds::After(int ms, std::function<void()> fn) {
  timers_.push_back({engine_.RealTimeMs() + std::max(0, ms), next_seq_++, std::move(fn)});
}

void HouseAds::_Build() {
  if (camera_) return;
  eng::Scene& s = engine_.GetScene();
  // A camera of its own above the game's UI camera: drawn last, picked first.
  camera_ = s.NewObject("ADS_Camera");
  auto* cam = camera_->Add<eng::Camera>();
  cam->ortho_size = 5;
  cam->depth = 100;
  cam->is_ui = true;
  cam->clear = false;
  eng::Object* root = s.NewObject("ADS_Root", camera_);
  // Lets the layout below use larger units: the 800-high panel becomes 10 world units, twice the
  // ortho_size of 5.
  root->SetLocalScale({1 / 80.0f, 1 / 80.0f});
  auto* ui = root->Add<eng::UIRoot>();
  ui->SetSortingLayer("UI");
  ui->SetOrder(1000);

  video_panel_ = Child(s, root, "ADS_Video", 0, 0);
  auto* panel = video_panel_->Add<eng::Panel>();
  panel->Size = {480, 800};
  panel->Opaque = true;  // the video takes all input while it is up
  panel->Depth = 10;
  Sprite(Child(s, video_panel_, "Back", 0, 0), "panel_dark", 560, 880, 24)->Alpha = 0.95f;
  Text(Child(s, video_panel_, "Tag", -196, 368), "AD", 20, "#ffcc00", 50);
  network_ = Text(Child(s, video_panel_, "Network", -86, 368), "", 18, "#f4eefc", 170, "left");
  countdown_ = Text(Child(s, video_panel_, "Countdown", 86, 368), "", 20, "#ffffff", 150, "right");
  close_ = Child(s, video_panel_, kCloseButton, 200, 362);
  Sprite(close_, "button_round_pink_normal", 60, 60);
  auto* b = close_->Add<eng::Button>();
  b->Size = {60, 60};
  b->NormalSprite = "button_round_pink_normal";
  b->PressedSprite = "button_round_pink_pressed";
  b->Hover = b->Pressed = {1, 1, 1, 1};
  Sprite(Child(s, close_, "Icon", 0, 2), "icon_close", 36, 36);

  eng::Object* card = Child(s, video_panel_, "Card", 0, -10);
  Sprite(card, "panel", 420, 600, 30);
  Text(Child(s, card, "Title", 0, 240), "NEW PIG SKINS!", 40, "#ffcc00", 400);
  pig_ = Child(s, card, "Pig", 0, 60);
  pig_sprite_ = Sprite(pig_, kPigs[0], 220, 220);
  caption_ = Text(Child(s, card, "Look", 0, -112), kLooks[0], 34, "#ffffff", 380);
  eng::Object* line = Child(s, card, "Shop", 0, -166);
  auto* shop = Text(line, "In the skin shop now", 22, "#2b2340", 380);
  shop->Outline = {0, 0, 0, 0};
  Sprite(Child(s, card, "Coin", -70, -214), "icon_coin", 36, 36);
  Text(Child(s, card, "Price", 10, -214), "from 100", 24, "#ffcc00", 140);
  eng::Object* bar = Child(s, card, "Progress", 0, -262);
  progress_ = bar->Add<eng::ProgressBar>();
  progress_->Size = {360, 14};
  progress_->Front = Hex("#ffcc00");
  video_panel_->SetActive(false);

  // A centre at -368 with a height of 64 puts the lower edge at -400, the bottom of the 800-high
  // layout.
  banner_ = Child(s, root, "ADS_Banner", 0, -368);
  banner_->Add<eng::Widget>()->Size = {480, 64};
  Sprite(Child(s, banner_, "Back", 0, 0), "panel_blue", 480, 64, 20);
  Sprite(Child(s, banner_, "Pig", -198, 0), kPigs[1], 56, 56);
  Text(Child(s, banner_, "Text", 14, 9), "New skins in the shop!", 22, "#ffffff", 340);
  auto* sub = Text(Child(s, banner_, "Sub", 14, -17), "Tumbleton: gold, ninja and dino pigs", 15,
                   kInk, 340);
  sub->Outline = {0, 0, 0, 0};
  Text(Child(s, banner_, "Tag", 214, 18), "AD", 14, "#ffcc00", 40);
  banner_->SetActive(false);

  if (auto* ui_system = engine_.Service<eng::UISystem>()) {
    // The close button is ours; any other click waits while the video is up.
    click_filter_ = ui_system->AddClickFilter([this](eng::Button& button, const std::string& name) {
      if (!video_.up) return false;
      if (button.GetObject() == close_ || name == kCloseButton) _End_Video(false);
      return true;
    });
  }
}

bool HouseAds::Play_Video(const std::string& network, std::function<void(bool)> done) {
  if (video_.up) return false;
  _Build();
  video_ = {true, engine_.RealTimeMs(), network, std::move(done)};
  network_->Text = "Ad network " + network;
  video_panel_->SetActive(true);
  // Sets the first frame now, so the pose and countdown left by the previous video are not seen.
  _Animate(video_.start_ms);
  eng::Trace::Event("house_ad", {{"op", "video"}, {"network", network}});
  return true;
}

int HouseAds::Seconds_Left() const {
  if (!video_.up) return 0;
  double left = Settings().video_ms - (engine_.RealTimeMs() - video_.start_ms);
  // Rounds up: 3800 ms left gives 4, and 0 comes only when the time is up. The tiny subtraction
  // keeps rounding noise just above 3 from giving 4.
  return std::max(0, static_cast<int>(std::ceil(left / 1000.0 - 1e-9)));
}

void HouseAds::_End_Video(bool watched) {
  if (!video_.up) return;
  // Takes the callback out and clears video_ before calling it, so `done` may start another video
  // at once and a repeated end finds nothing to do.
  auto done = std::move(video_.done);
  std::string network = video_.network;
  video_ = {};
  if (video_panel_) video_panel_->SetActive(false);
  eng::Trace::Event("house_ad",
                    {{"op", watched ? "watched" : "closed_early"}, {"network", network}});
  if (done) done(watched);
}

// Needs _Build to have run and a video to be up. The look changes each second: at 2500 ms it is
// index 2, at 4200 ms index 0 again.
void HouseAds::_Animate(double now_ms) {
  double t = now_ms - video_.start_ms;
  int look = static_cast<int>(t / 1000.0) % 4;
  pig_sprite_->Sprite = kPigs[look];
  caption_->Text = kLooks[look];
  // One bounce takes 500 ms: at 0 the pig is at y 50, at 250 ms at y 72. The squash makes it 1.06
  // wide and 0.94 high at the bottom, and 1 by 1 at the top.
  float bounce = static_cast<float>(std::abs(std::sin(t * 3.14159265358979 / 500.0)));
  pig_->SetLocalPosition({0, 50 + 22 * bounce});
  float squash = 1 + 0.06f * (1 - bounce);
  pig_->SetLocalScale({squash, 2 - squash});
  progress_->Value = static_cast<float>(std::min(1.0, t / Settings().video_ms));
  int left = Seconds_Left();
  countdown_->Text =
      (video_.network == "A" ? "Reward in " : "Ends in ") + std::to_string(left) + " s";
}

void HouseAds::Add_Banner() {
  banners_++;
  _Build();
  banner_->SetActive(true);
  eng::Trace::Event("house_ad", {{"op", "banner"}, {"shown", true}});
}

// Hides the strip only when the last banner goes: with two banners, the first removal just lowers
// the count to 1. A call with no banners is ignored, so the count cannot fall below 0.
void HouseAds::Remove_Banner() {
  if (banners_ == 0) return;
  if (--banners_ == 0 && banner_) {
    banner_->SetActive(false);
    eng::Trace::Event("house_ad", {{"op", "banner"}, {"shown", false}});
  }
}

void HouseAds::Run(double, double) {
  double now = engine_.RealTimeMs();
  if (video_.up) {
    if (now - video_.start_ms >= Settings().video_ms)
      _End_Video(true);
    else
      _Animate(now);
  }
  // Due timers in time order; those they add wait for a later frame.
  std::vector<Timer> due;
  // The index stays put after an erase, because the next timer has moved into that place.
  for (size_t i = 0; i < timers_.size();) {
    if (timers_[i].at_ms <= now + 1e-6) {
      due.push_back(std::move(timers_[i]));
      timers_.erase(timers_.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
  // std::sort does not keep equal items in order, so seq decides between timers with the same due
  // time.
  std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
    return a.at_ms != b.at_ms ? a.at_ms < b.at_ms : a.seq < b.seq;
  });
  // Works on a list of its own, so a callback may call After, which grows timers_, without
  // disturbing this loop.
  for (Timer& t : due) t.fn();
}

}  // namespace sdk::ads
