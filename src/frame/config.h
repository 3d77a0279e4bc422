// Build settings chosen with the deployment: server addresses, the picture host, the ad
// unit ids and the check-text prefix. Defaults are for local play; content/config.json
// and command-line flags override them. Base URLs always end with "/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ztConfig {
  std::string server_url = "http://127.0.0.1:8470/";
  std::string log_server_url;  // empty: the game server's
  std::string picture_host = "http://127.0.0.1:8470/graph/";
  std::string ad_video_unit = "local-rewarded-video";
  std::string ad_banner_unit = "local-banner";
  std::string check_prefix = "tumbleton01";  // exactly 11 characters
  // The social network's stand-in (tumbleton-social) and the account its login offers.
  std::string social_url = "http://127.0.0.1:8471/";
  std::string social_account = "1000000000000001";
  double social_timeout = 10;  // seconds each call to it may take

  // The settings the game runs with.
  static ztConfig& Get();

  // Sets one setting by its file key ("server_url", ...). Returns an error text ("" when
  // taken); a bad value leaves the setting as it was.
  std::string Set(std::string_view key, std::string_view value);
  // Takes the keys of a JSON object text; one error line per problem, "source: ...".
  // Keys that are absent keep their value. The "ads" block belongs to the ad stand-ins.
  bool Load_Text(std::string_view text, const std::string& source,
                 std::vector<std::string>& errors);
  bool Load_File(const std::string& path, std::vector<std::string>& errors);

  const std::string& Log_Url() const {
    return log_server_url.empty() ? server_url : log_server_url;
  }

  // The file keys, in file order.
  static const std::vector<std::string>& Keys();
};
