/*
 * Turns the settings into one JSON document and back, and holds the process-wide copy that Current
 * hands out. Loading starts from the defaults and overwrites only the fields whose stored type
 * fits, so one bad field does not cost the others. A change made through Current stays in memory
 * until Save is called.
 */
#include "data/options.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/store/store.h"

namespace {

constexpr const char* kKey = "options";

ztOptions& Instance() {
  static ztOptions options = ztOptions::Load(eng::Store::Default());
  return options;
}

template <class T>
void Read(const nlohmann::json& j, const char* name, T& out) {
  auto it = j.find(name);
  if (it == j.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) out = it->get<bool>();
  } else if constexpr (std::is_same_v<T, int>) {
    // A stored 7.5 or "7" is no integer and leaves the default in place.
    if (it->is_number_integer()) out = it->get<int>();
  } else {
    if (it->is_string() && !it->get<std::string>().empty()) out = it->get<std::string>();
  }
}

}  // namespace

float ztOptions::Music_Level() const {
  // The cast comes before the division: volume 7 gives 0.7, where integer division would give 0.
  return MusicMute ? 0.0f : static_cast<float>(MusicVolume) / kMaxVolume;
}

float ztOptions::Effects_Level() const {
  return EffectsMute ? 0.0f : static_cast<float>(EffectsVolume) / kMaxVolume;
}

ztOptions ztOptions::Load(const eng::Store& store) {
  ztOptions o;
  // With exceptions off, unparsable text yields a discarded value, which is no object, so the
  // defaults are returned.
  nlohmann::json j = nlohmann::json::parse(store.GetString(kKey), nullptr, false);
  if (!j.is_object()) return o;
  Read(j, "MusicVolume", o.MusicVolume);
  Read(j, "EffectsVolume", o.EffectsVolume);
  Read(j, "MusicMute", o.MusicMute);
  Read(j, "EffectsMute", o.EffectsMute);
  Read(j, "Fullscreen", o.Fullscreen);
  Read(j, "Countdown", o.Countdown);
  Read(j, "ReducedMotion", o.ReducedMotion);
  Read(j, "JumpKey", o.JumpKey);
  Read(j, "PauseKey", o.PauseKey);
  // A stored 25 becomes 10 and -3 becomes 0, which keeps the levels within 0..1.
  o.MusicVolume = std::clamp(o.MusicVolume, 0, kMaxVolume);
  o.EffectsVolume = std::clamp(o.EffectsVolume, 0, kMaxVolume);
  return o;
}

void ztOptions::Save(eng::Store& store) const {
  nlohmann::json j = {{"MusicVolume", MusicVolume},
                      {"EffectsVolume", EffectsVolume},
                      {"MusicMute", MusicMute},
                      {"EffectsMute", EffectsMute},
                      {"Fullscreen", Fullscreen},
                      {"Countdown", Countdown},
                      {"ReducedMotion", ReducedMotion},
                      {"JumpKey", JumpKey},
                      {"PauseKey", PauseKey}};
  store.SetString(kKey, j.dump());
}

ztOptions& ztOptions::Current() {
  return Instance();
}

void ztOptions::Reload() {
  // Assigns into the existing object, so references obtained from Current stay valid and see the
  // new values.
  Instance() = Load(eng::Store::Default());
}
