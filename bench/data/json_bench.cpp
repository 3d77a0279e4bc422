// Reading and writing the documents the game handles most: the built-in settings
// document and a full world ranking (99 places). The deep case is the cost of a hostile
// text at the reader's nesting bound.
#include <benchmark/benchmark.h>

#include <string>

#include "data/json_object.h"
#include "engine/core/log.h"

namespace {

// The adjacent raw literals join into one string with no line break or space between the pieces,
// so a read spends its time on tokens rather than white space.
const std::string kSettings =
    R"({"ads":1,"ads_type":0,"max_heart":4,"num_c":35,"min_a":4,"max_a":6,"sh_p":3,)"
    R"("sh_s":100,"skin":[0,100,200,300],"stage":[{"num_s":4,"b_point":20,"p_cont":5},)"
    R"({"num_s":5,"b_point":30,"p_cont":10},{"num_s":5,"b_point":40,"p_cont":15},)"
    R"({"num_s":5,"b_point":50,"p_cont":20}]})";

// Scores fall from 250000 to 81734 at place 98, stage_m steps through 3, 2, 1, 0 at places 0, 30,
// 60 and 90, and stage_s cycles from -1 to 3, so negative numbers occur too. Every third place
// gets an empty fb, the others a 15-digit string.
std::string Ranking() {
  vqJsonPtr list = vqJsonObject::arr();
  for (int place = 0; place < 99; place++) {
    vqJsonPtr entry = vqJsonObject::obj();
    entry->Add_Field("score", 250000 - place * 1717);
    entry->Add_Field("stage_m", 3 - place / 30);
    entry->Add_Field("stage_s", place % 5 - 1);
    entry->Add_Field(
        "fb", place % 3 == 0 ? std::string() : std::to_string(100000000000000 + place * 7919));
    list->Add(entry);
  }
  return list->ToString();
}

// The caller makes the text before the loop starts, so building the ranking stays out of the
// figure.
void Read(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(vqJsonObject::Create(text, -2, false));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Parses once, ahead of the timed loop, so ToString alone is measured. The byte rate counts the
// length of the input text, not of the text written.
void Write(benchmark::State& state, const std::string& text) {
  vqJsonPtr doc = vqJsonObject::Create(text, -2, false);
  for (auto _ : state) benchmark::DoNotOptimize(doc->ToString());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadSettings(benchmark::State& state) {
  Read(state, kSettings);
}
void BM_WriteSettings(benchmark::State& state) {
  Write(state, kSettings);
}
void BM_ReadRanking99(benchmark::State& state) {
  Read(state, Ranking());
}
void BM_WriteRanking99(benchmark::State& state) {
  Write(state, Ranking());
}

void BM_ReadNested100000(benchmark::State& state) {
  // 200000 bytes with balanced brackets, so depth is the only unusual thing about the text.
  const std::string text = std::string(100000, '[') + std::string(100000, ']');
  eng::LogCapture quiet;  // one warning per read
  for (auto _ : state) benchmark::DoNotOptimize(vqJsonObject::Create(text, -2, false));
}

BENCHMARK(BM_ReadSettings);
BENCHMARK(BM_WriteSettings);
BENCHMARK(BM_ReadRanking99);
BENCHMARK(BM_WriteRanking99);
BENCHMARK(BM_ReadNested100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
