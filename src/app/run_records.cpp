/*
 * Turns queued play logs into compressed record files and posts the waiting files one at a time.
 * The string manager's hook only parks the log text; the engine's frame callback later writes it
 * to disk and then moves the upload along. The record folder is itself the queue, and memory holds
 * only the path being sent. That is why a file is removed only once a final answer has come, and
 * why files from an earlier start are picked up without extra bookkeeping.
 */
#include "app/run_records.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "data/str_manager.h"
#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/net/http.h"
#include "engine/util/text.h"
#include "frame/common.h"

namespace {

namespace fs = std::filesystem;
constexpr double kRetrySeconds = 6.0;

}  // namespace

Run_Records::Run_Records(eng::Engine& engine, Run_Recorder& recorder, std::string data_dir)
    : _Engine(engine),
      _Recorder(recorder),
      _Dir(std::move(data_dir) + "/records"),
      _Alive(std::make_shared<bool>(true)) {
  std::error_code ec;
  fs::create_directories(_Dir, ec);
  ztStrManager::On_Queued() = [this](const std::string& text) {
    auto doc = nlohmann::json::parse(text, nullptr, false);
    // Text that is not JSON parses to a discarded value rather than throwing, so is_object()
    // filters it out along with the other queued documents.
    if (doc.is_object() && doc.value("type", "") == "log_play") _Pending_Log = text;
  };
  // After the recorder's own hook: the frame that queued the log is then in the record.
  std::weak_ptr<bool> alive = _Alive;
  // The callback captures `this` and stays registered with the engine. Once this object is gone
  // the weak pointer has expired, and later frames skip the call.
  engine.OnFrame([this, alive] {
    if (!alive.expired()) After_Frame();
  });
}

Run_Records::~Run_Records() {
  // The hook captures `this` without the _Alive check, so it has to be cleared here.
  ztStrManager::On_Queued() = nullptr;
}

std::string Run_Records::Compress(const std::string& bytes) {
  // compressBound gives the worst-case size for the buffer; compress2 then overwrites `size` with
  // the length really used. Even empty input packs to a few bytes, so an empty result can only
  // mean failure.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return "";
  out.resize(size);
  return out;
}

// Inflates in steps of 64 KiB and succeeds only if the stream's own end is reached, so truncated
// input returns false. On failure `out` may hold part of the data.
bool Run_Records::Uncompress(const std::string& bytes, size_t limit, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  out.clear();
  char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(buf, sizeof buf - z.avail_out);
    // Checked after the append, so `out` can pass the limit by up to one step: with a limit of
    // 100000, the second full step makes 131072 and ends the loop. The error code also overrides a
    // stream that ended in this very step.
    if (out.size() > limit) rc = Z_BUF_ERROR;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

void Run_Records::After_Frame() {
  if (!_Pending_Log.empty()) {
    Keep(_Pending_Log);
    _Pending_Log.clear();
  }
  Upload();
}

void Run_Records::Keep(const std::string& log_text) {
  std::string packed = Compress(_Recorder.Text({{"log", log_text}}));
  if (packed.empty()) return eng::LogWarning("cannot compress the run's record");
  auto doc = nlohmann::json::parse(log_text, nullptr, false);
  // Named by the queue order and the check value, so the oldest goes first.
  std::string name = std::to_string(std::time(nullptr)) + "-" +
                     std::to_string(_Engine.FrameCount()) + "-" +
                     eng::Md5Hex(log_text).substr(0, 8) + ".rec";
  std::ofstream out(_Dir + "/" + name, std::ios::binary | std::ios::trunc);
  // The first line carries what the upload URL needs, and the packed bytes follow. dump() escapes
  // line breaks inside strings, so the first '\n' is a reliable boundary for Upload.
  nlohmann::json meta = {{"uid", doc.value("uid", int64_t{0})}, {"m", doc.value("m", "")}};
  out << meta.dump() << '\n' << packed;
  // Closing flushes the buffer, so the test below also sees a write that fails only at this point.
  out.close();
  if (!out) eng::LogWarning("cannot keep the run's record in " + _Dir);
}

// Polled from After_Frame and never waits: it first settles a finished request, then starts at
// most one new one.
void Run_Records::Upload() {
  if (_Request) {
    if (!_Request->Done()) return;
    // Transport errors, status 0, 429 and 5xx leave the file for another try; 200 or 404, for
    // example, removes it.
    if (_Request->HasError() || _Request->Status() == 0 || _Request->Status() >= 500 ||
        _Request->Status() == 429) {
      eng::LogInfo("record upload: " +
                   (_Request->HasError() ? _Request->Error() : std::to_string(_Request->Status())));
    } else {
      std::error_code ec;
      fs::remove(_Sending, ec);  // answered: the server has it or will never take it
    }
    _Request.reset();
  }
  double now = _Engine.Time();
  if (now < _Next) return;
  // Set before the folder is read, so scans as well as posts are spaced out: after a start at 10.0
  // the next comes no earlier than 16.0.
  _Next = now + kRetrySeconds;
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::directory_iterator(_Dir, ec); !ec && it != fs::end(it); it.increment(ec))
    if (it->path().extension() == ".rec") files.push_back(it->path().string());
  if (files.empty()) return;
  // Names begin with the time in seconds, so text order puts the file from the earlier second
  // first.
  std::sort(files.begin(), files.end());
  std::ifstream in(files.front(), std::ios::binary);
  std::string line;
  std::getline(in, line);
  std::ostringstream rest;
  rest << in.rdbuf();
  auto meta = nlohmann::json::parse(line, nullptr, false);
  if (!meta.is_object() || Common::ZT_SERVER_URL().empty()) return;
  std::string url = Common::ZT_SERVER_URL() +
                    "json/record?uid=" + std::to_string(meta.value("uid", int64_t{0})) +
                    "&m=" + eng::QueryEncode(meta.value("m", ""));
  // Remembered because the removal happens in a later frame, when the folder may hold other files.
  _Sending = files.front();
  _Request = eng::HttpClient::Of(_Engine).Post(url, rest.str(), "application/octet-stream");
}
