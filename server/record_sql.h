// The record store's statements that SQLite and PostgreSQL share word for word.
#pragma once

#include <string>

#include "server/record_store.h"

namespace tts::record_sql {

// Each player's best run (ties by the earlier run), verified mark alongside (SQLite; the
// PostgreSQL store keeps the bests in a table of their own).
inline constexpr const char* kRankAll =
    "SELECT p.best_score, r.stage_m, r.stage_s, COALESCE(l.fb, ''), CASE WHEN EXISTS (SELECT 1 "
    "FROM run_records v WHERE v.uid = r.uid AND v.digest = r.digest AND v.state = 'verified') "
    "THEN 1 ELSE 0 END FROM players p JOIN runs r ON r.id = p.best_run LEFT JOIN social l ON "
    "l.uid = p.uid WHERE p.best_run IS NOT NULL ORDER BY p.best_score DESC, p.best_run LIMIT 99";
// Each player's best verified run among verified runs alone.
inline constexpr const char* kRankVerified =
    "WITH v AS (SELECT r.id, r.uid, r.score, r.stage_m, r.stage_s, ROW_NUMBER() OVER "
    "(PARTITION BY r.uid ORDER BY r.score DESC, r.id) AS n FROM runs r JOIN run_records rr "
    "ON rr.uid = r.uid AND rr.digest = r.digest AND rr.state = 'verified') "
    "SELECT v.score, v.stage_m, v.stage_s, COALESCE(l.fb, ''), 1 FROM v LEFT JOIN social l "
    "ON l.uid = v.uid WHERE v.n = 1 ORDER BY v.score DESC, v.id LIMIT 99";

inline constexpr const char* kCountStates =
    "SELECT state, COUNT(*) FROM run_records GROUP BY state";

// Queue length, decided count, time spent, mean wait, then one count per histogram bucket.
std::string CountMore();
// Takes one row of kCountStates.
void AddState(RecordCounts& c, const std::string& state, int64_t n);

}  // namespace tts::record_sql
