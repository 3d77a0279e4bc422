// tumbleton-verify: plays runs' records again and writes whether each ended as its play
// log says. Takes pending records from the game server's database one at a time: beside
// the server on its SQLite file, or as one of several workers sharing a PostgreSQL queue.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "server/config.h"
#include "server/record_store.h"
#include "server/verify/replay_check.h"

namespace {

// The handler does nothing but set this flag, as little else is allowed inside a signal handler.
// The main loop reads it only between records, so a record already claimed still gets its verdict
// written before the program ends.
volatile std::sig_atomic_t g_stop = 0;
void Stop(int) {
  g_stop = 1;
}

const char* kUsage =
    "usage: tumbleton-verify --game PATH [flags]\n"
    "  --db PATH|URL        the game server's SQLite file or postgresql:// URL\n"
    "                       (default: the server's default file)\n"
    "  --game PATH          the game executable that plays the records\n"
    "  --content DIR        its content folder (default: the game's own)\n"
    "  --once               verify what is pending, then stop\n"
    "  --status             print the counts and stop\n"
    "  --poll SEC           wait between looks at an empty queue (default 1)\n"
    "  --lease SEC          a claim older than this is taken again (default 300)\n"
    "  --attempts N         claims before a record counts as over a limit (default 3)\n"
    "  --max-cpu SEC        CPU time per record (default 60)\n"
    "  --max-wall SEC       wall time per record (default 120)\n"
    "  --max-memory MB      resident memory per record, 0 for none (default 1024)\n"
    "  --max-address MB     address space per record, 0 for none (default 4096;\n"
    "                       sanitizer builds need 0)\n"
    "  --max-frames N       longest run played (default 108000, 30 minutes)\n"
    "  --max-unpacked BYTES largest uncompressed record (default 67108864)\n";

// Takes the text only if strtod used it up to the end and the result is not negative: "2.5"
// passes, "2.5s" and "-1" do not. NaN fails too, since it compares false with 0.
bool Number(const char* s, double& out) {
  char* end = nullptr;
  out = std::strtod(s, &end);
  return end && *end == '\0' && out >= 0;
}

// Returns the exit code so that main can report and leave in one statement; every failure main
// reports this way ends the program with 2.
int Fail(const std::string& line) {
  std::fprintf(stderr, "tumbleton-verify: %s\n", line.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tts::VerifyLimits limits;
  std::string db = tts::DefaultDbPath();
  bool once = false, status = false;
  double poll = 1, lease = 300, attempts = 3;
  // Flags without a value are dealt with first and continue; whatever gets past them takes the
  // next argument as its value.
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help") return std::fputs(kUsage, stdout), 0;
    if (a == "--once") {
      once = true;
      continue;
    }
    if (a == "--status") {
      status = true;
      continue;
    }
    if (i + 1 >= argc) return Fail("missing value for " + a);
    const char* v = argv[++i];
    double n = 0;
    // Parsed before the flag is known. The text flags are tested first and ignore the result, so a
    // folder named "5" still works as a path.
    bool is_number = Number(v, n);
    if (a == "--db") {
      db = v;
    } else if (a == "--game") {
      limits.game = v;
    } else if (a == "--content") {
      limits.content = v;
    } else if (is_number && a == "--poll") {
      poll = n;
    } else if (is_number && a == "--lease") {
      lease = n;
    } else if (is_number && a == "--attempts") {
      attempts = n;
    } else if (is_number && a == "--max-cpu" && n >= 1) {
      // At least 1, because the child's CPU limit is set in whole seconds: 0.5 would be cut to 0,
      // while 1.9 becomes 1.
      limits.cpu_s = n;
    } else if (is_number && a == "--max-wall" && n > 0) {
      limits.wall_s = n;
    } else if (is_number && a == "--max-memory") {
      limits.memory_mb = static_cast<uint64_t>(n);
    } else if (is_number && a == "--max-address") {
      limits.address_mb = static_cast<uint64_t>(n);
    } else if (is_number && a == "--max-frames") {
      limits.max_frames = static_cast<uint64_t>(n);
    } else if (is_number && a == "--max-unpacked") {
      limits.max_unpacked = static_cast<size_t>(n);
    } else {
      // A known flag with an unusable value ends here as well: "--poll abc" fails each is_number
      // test and falls through like an unknown flag.
      return Fail("bad flag or value: " + a + " " + v);
    }
  }
  std::string error;
  auto store = tts::RecordStore::Open(db, &error);
  if (!store) return Fail(error);
  // Handled before --game is checked, since counting plays nothing.
  if (status) {
    auto c = store->Counts();
    if (!c) return Fail("cannot count the records");
    std::printf(
        "pending %lld queue %lld verified %lld mismatched %lld unverifiable %lld "
        "seconds_per_verification %.3f seconds_upload_to_verdict %.3f\n",
        static_cast<long long>(c->pending), static_cast<long long>(c->waiting),
        static_cast<long long>(c->verified), static_cast<long long>(c->mismatched),
        static_cast<long long>(c->unverifiable), c->mean_seconds, c->mean_wait);
    return 0;
  }
  if (limits.game.empty()) return Fail("--game is required");
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  while (!g_stop) {
    // With nothing to claim, --once ends the loop and otherwise the worker sleeps for the poll
    // time and looks again.
    auto claim = store->Claim(lease);
    if (!claim) {
      if (once) break;
      std::this_thread::sleep_for(std::chrono::duration<double>(poll));
      continue;
    }
    auto start = std::chrono::steady_clock::now();
    // The count includes the claim just made. With the default of 3, a fourth claim has attempts
    // 4, so the record is not played but closed as "taken 3 times without a verdict". This keeps a
    // record that never reaches a verdict from being claimed forever.
    tts::Verdict v = claim->attempts > static_cast<int64_t>(attempts)
                         ? tts::Verdict{"unverifiable", "over a limit: taken " +
                                                            std::to_string(claim->attempts - 1) +
                                                            " times without a verdict"}
                         : tts::VerifyRecord(claim->body, claim->log, limits);
    // Wall time of the whole check, unpacking and judging included; v.cpu_s is the game process
    // alone and stays 0 when no game was run.
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // False means the verdict was not stored because the claim was lost, for example when the
    // lease ran out and the record was taken again. The line is still printed, with a note, and
    // the loop goes on.
    bool written = store->Verdict(*claim, v.state, v.reason, seconds);
    std::printf("record %lld uid %lld: %s%s%s (%.3f s, cpu %.3f s, peak %llu MB)%s\n",
                static_cast<long long>(claim->id), static_cast<long long>(claim->uid),
                v.state.c_str(), v.reason.empty() ? "" : ": ", v.reason.c_str(), seconds, v.cpu_s,
                static_cast<unsigned long long>(v.peak_mb),
                written ? "" : " [claim lost, not written]");
    // Output to a pipe or file is buffered, so without this a log would lag behind the records.
    std::fflush(stdout);
  }
  return 0;
}
