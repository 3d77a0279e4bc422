// The PostgreSQL ranking's entries, shared by the store's ranking statements and the
// record store's ranking with verified marks.
#pragma once

namespace tts::rank_sql {

// The top 99 as a subquery `e` (best_score, best_run, uid, digest, stage_m, stage_s, fb),
// in ranking order. The limit comes before the joins: as a plain join with the limit last
// it was planned, on a database of a few thousand runs, as a scan of every run and link,
// and a connection keeps its plan while the runs grow.
inline constexpr const char* kTop =
    "(SELECT b.best_score, b.best_run, b.uid, r.digest, r.stage_m, r.stage_s, "
    "COALESCE(l.fb, '') AS fb FROM (SELECT uid, best_score, best_run FROM leaders ORDER BY "
    "best_score DESC, best_run LIMIT 99) b CROSS JOIN LATERAL (SELECT digest, stage_m, "
    "stage_s FROM runs WHERE id = b.best_run LIMIT 1) r LEFT JOIN LATERAL (SELECT fb FROM "
    "social WHERE uid = b.uid LIMIT 1) l ON true ORDER BY b.best_score DESC, b.best_run) e";

}  // namespace tts::rank_sql
