#include "engine/core/trace.h"

#include <cstdio>

#include "engine/loop/engine.h"

namespace eng {
namespace {
std::FILE* g_file = nullptr;
std::function<void(const nlohmann::json&)> g_sink;
}  // namespace

bool Trace::Open(const std::string& path) {
  Close();
  g_file = std::fopen(path.c_str(), "w");
  // Buffered: a flush per event cost more than the game's frame. The game flushes once a
  // frame (Flush) and Close writes what is left.
  if (g_file) std::setvbuf(g_file, nullptr, _IOFBF, 1 << 16);
  return g_file != nullptr;
}

void Trace::Close() {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
}

void Trace::Flush() {
  if (g_file) std::fflush(g_file);
}

bool Trace::Enabled() {
  return g_file || g_sink;
}

void Trace::SetSink(std::function<void(const nlohmann::json&)> sink) {
  g_sink = std::move(sink);
}

void Trace::Event(std::string_view ev, nlohmann::json fields) {
  if (!Enabled()) return;
  nlohmann::json line = nlohmann::json::object();
  if (Engine* e = Engine::Current()) {
    line["frame"] = e->FrameCount();
    line["t"] = std::round(e->Time() * 1000.0) / 1000.0;
  }
  line["ev"] = ev;
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  if (g_sink) g_sink(line);
  if (g_file) {
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fputs(text.c_str(), g_file);
    std::fputc('\n', g_file);
  }
}

}  // namespace eng
