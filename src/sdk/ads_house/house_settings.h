// Settings of the two ad-network stand-ins: how long a load takes, whether it is served
// ("fill"), finds no advert ("no_fill") or fails ("error"), how long a video runs, and the
// order of ad SDK A's two end events. From the "ads" block of content/config.json, each
// key overridable by a flag (--ads KEY=VALUE).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace sdk::ads {

enum class Fill { Served, NoFill, Error };

struct Source {
  int load_ms = 1000;
  Fill fill = Fill::Served;
};

struct HouseSettings {
  Source video_a{1500, Fill::Served};  // ad SDK A's rewarded video ("a_load_ms", "a_fill")
  Source video_b{1000, Fill::Served};  // ad SDK B's placement ("b_load_ms", "b_fill")
  Source banner{600, Fill::Served};    // ad SDK A's banner ("banner_load_ms", "banner_fill")
  int video_ms = 5000;                 // "video_ms": length of a video
  // "a_events": "rewarded_first" or "closed_first" (SDKs deliver them in either order).
  bool rewarded_first = true;
  // The loop waits while ad SDK A's thread hands over each event, so headless runs see
  // every event in the same frame each time (set by the application, not the file).
  bool wait_for_events = false;

  // Sets one key; "" or the error text (the setting stays as it was).
  std::string Set(std::string_view key, std::string_view value);
  // Takes the keys of the block (numbers or texts); one line per problem.
  bool Load(const nlohmann::json& block, const std::string& source,
            std::vector<std::string>& errors);
  static const std::vector<std::string>& Keys();
  // Every key with its value, in the form Load takes (a run's record keeps it).
  nlohmann::json Save() const;
};

// The settings the stand-ins read when they act.
HouseSettings& Settings();

}  // namespace sdk::ads
