// A run's record beside its play log: when the game queues a play log, the recording so
// far (content hash, settings document, starting progress, seed, every frame's step and
// input) is compressed into a file under the data folder and posted to the game server's
// record endpoint, tied to the log's uid and check value. Files wait there until the
// server answered, so a record survives restarts and failed uploads; an upload never
// holds up a frame.
#pragma once

#include <memory>
#include <string>

#include "app/replay.h"

namespace eng {
class Engine;
class HttpRequest;
}  // namespace eng

class Run_Records {
 public:
  // Hooks the upload queue and the engine's frames; `recorder` outlives this.
  Run_Records(eng::Engine& engine, Run_Recorder& recorder, std::string data_dir);
  ~Run_Records();

  // zlib's compress and a bounded uncompress (false when larger than `limit`).
  static std::string Compress(const std::string& bytes);
  static bool Uncompress(const std::string& bytes, size_t limit, std::string& out);

 private:
  void After_Frame();
  void Keep(const std::string& log_text);
  void Upload();

  eng::Engine& _Engine;
  Run_Recorder& _Recorder;
  std::string _Dir;
  std::string _Pending_Log;  // queued in this frame; kept once the frame has ended
  std::shared_ptr<eng::HttpRequest> _Request;
  std::string _Sending;  // the file being posted
  double _Next = 0;      // game time before which no upload starts
  std::shared_ptr<bool> _Alive;
};
