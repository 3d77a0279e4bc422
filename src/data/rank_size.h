// How many entries the ranking holds: the server keeps and sends that many, the game shows
// them. One number for both.
#pragma once

inline constexpr int kRankSize = 99;
