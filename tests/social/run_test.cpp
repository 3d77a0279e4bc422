// The real executable, headless, against the real game server on loopback (seeded with
// 120 ranked players, most linked to a social id) and a picture host on the local test
// server: the title shows the stored player's picture; the ranking, scrolled to place
// 99 by touch, shows every picture and the placeholder for players without one. The
// screenshots are kept in build-test/social/run/ for looking at.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/render/image.h"
#include "engine/store/store.h"
#include "engine/util/text.h"
#include "http_client.h"
#include "server_process.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

constexpr const char* kPrefix = "tumbleton01";

std::string Out(const std::string& name) {
  return std::string(TT_BINARY_DIR) + "/social/run/" + name;
}

// A colour of its own for each ranked player's picture.
uint32_t Colour(int k) {
  return (static_cast<uint32_t>(40 + k) << 24) | (static_cast<uint32_t>(200 - k) << 16) |
         (static_cast<uint32_t>(90 + (k % 3) * 60) << 8) | 0xffu;
}

std::string Png(uint32_t rgba) {
  eng::Image img(48, 48);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 48; x++) img.Set(x, y, rgba);
  return eng::EncodePNG(img);
}

int Pixels(const eng::Image& img, uint32_t rgba) {
  int n = 0;
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) n += img.At(x, y) == rgba ? 1 : 0;
  return n;
}

class SocialRun : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Out(""));
    server_ = std::make_unique<tt_test::ServerProcess>(
        std::filesystem::path(dir_.Path()),
        std::vector<std::string>{"--db", dir_.File("server.db"), "--check-prefix", kPrefix,
                                 "--create-rate", "1000/1000"});
    ASSERT_TRUE(server_->Started()) << server_->Log();
    pictures_.SetHandler([](const tt::HttpRequestSeen& r) {
      // "/graph/p17/picture?type=small" and "/graph/me_1/picture?type=small"
      std::string id = r.target.substr(7, r.target.find('/', 7) - 7);
      if (id == "me_1") return tt::HttpReply{200, Png(0xff8800ffu), {}, "image/png"};
      if (id.size() < 2 || id[0] != 'p') return tt::HttpReply{404, ""};
      return tt::HttpReply{200, Png(Colour(std::stoi(id.substr(1)))), {}, "image/png"};
    });
    // 120 players; every seventh has no social id.
    for (int k = 0; k < 120; k++) Seed(k, k % 7 == 5 ? "" : "p" + std::to_string(k), 9000 - 37 * k);
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }
  void Seed(int k, const std::string& fb, int score) {
    char key[33];
    std::snprintf(key, sizeof key, "%032x", k + 1);
    auto r = tt_test::Get(
        server_->Port(), std::string("/character/create?device=") + key + "&sn=1&ver=1&platform=1");
    int uid = json::parse(r.body)["uid"];
    if (!fb.empty()) {
      json link = {{"type", "save_fb"}, {"uid", uid}, {"fb", fb}, {"fb_name", fb}};
      ASSERT_EQ(tt_test::Get(server_->Port(), "/json/save?j=" + tt_test::Enc(link.dump())).body,
                "ok");
    }
    int m = k % 4, s = k % 5;
    std::string check = std::string(kPrefix) + std::to_string(uid) + ",0" + std::to_string(score) +
                        "," + std::to_string(m) + std::to_string(s);
    json log = {{"type", "log_play"},     {"uid", uid},   {"point", 0},
                {"score", score},         {"stage_m", m}, {"stage_s", s},
                {"m", eng::Md5Hex(check)}};
    ASSERT_EQ(tt_test::Get(server_->Port(), "/json/save?j=" + tt_test::Enc(log.dump())).body, "ok");
  }

  tt::TempDir dir_;
  std::unique_ptr<tt_test::ServerProcess> server_;
  tt::LocalHttpServer pictures_;
};

TEST_F(SocialRun, TitlePictureAndTheRankingScrolledToPlace99) {
  // An earlier run logged in as me_1.
  std::filesystem::create_directories(dir_.File("data"));
  ASSERT_TRUE(eng::Store::Default().Open(dir_.File("data/store.db")));
  eng::Store::Default().SetString("fb", "me_1");
  eng::Store::Default().Close();
  // The ranking from the title, then 30 swipes up.
  {
    std::ofstream in(dir_.File("input.txt"));
    in << "1.5 click-object BU_00004\n";
    double t = 4.0;
    for (int i = 0; i < 30; i++, t += 0.25) {
      in << t << " touch 1 began 240 650\n";
      for (int j = 1; j <= 5; j++)
        in << t + 0.016 * j << " touch 1 moved 240 " << 650 - 110 * j << "\n";
      in << t + 0.1 << " touch 1 ended 240 100\n";
    }
  }
  std::string base = "http://127.0.0.1:" + std::to_string(server_->Port()) + "/";
  std::string args =
      "--headless --frames 960 --input input.txt --trace t.jsonl --data-dir data"
      " --server " +
      base + " --log-server " + pictures_.BaseUrl() + " --picture-host " + pictures_.BaseUrl() +
      "graph/" + " --screenshot '" + Out("title.png") + "@1.2'" + " --screenshot '" +
      Out("rank_top.png") + "@3.8'" + " --screenshot '" + Out("rank_99.png") + "@15.5'";
  std::string cmd = "cd '" + dir_.Path() + "' && '" + std::string(TT_GAME_BINARY) + "' " + args +
                    " 2> stderr.txt > /dev/null";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  eng::Image title = eng::LoadImageFile(Out("title.png"));
  EXPECT_GT(Pixels(title, 0xff8800ffu), 500);  // the stored player's picture
  eng::Image top = eng::LoadImageFile(Out("rank_top.png"));
  EXPECT_GT(Pixels(top, Colour(0)), 1000);  // places 1 and 3 on their podiums
  EXPECT_GT(Pixels(top, Colour(2)), 1000);
  eng::Image end = eng::LoadImageFile(Out("rank_99.png"));
  EXPECT_GT(Pixels(end, Colour(98)), 1000);  // place 99
  EXPECT_GT(Pixels(end, Colour(97)), 1000);
  EXPECT_GT(Pixels(end, 0xe8ecf2ffu), 200);  // place 97 has no picture: the placeholder
  // No picture beyond place 99 was fetched, and none twice.
  std::map<std::string, int> fetched;
  std::ifstream trace(dir_.File("t.jsonl"));
  for (std::string line; std::getline(trace, line);) {
    json e = json::parse(line);
    if (e["ev"] != "http") continue;
    std::string url = e["url"];
    if (url.find("/picture?type=small") != std::string::npos) fetched[url]++;
  }
  EXPECT_EQ(fetched.count(pictures_.BaseUrl() + "graph/p99/picture?type=small"), 0u);
  EXPECT_EQ(fetched[pictures_.BaseUrl() + "graph/p98/picture?type=small"], 1);
  for (auto& [url, n] : fetched) EXPECT_EQ(n, 1) << url;
}

}  // namespace
