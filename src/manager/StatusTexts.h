#pragma once

// The two status texts the monitor writes into the server tree, and the column that holds them.
inline constexpr const char* kOnline = "在线";
inline constexpr const char* kOffline = "离线";
inline constexpr int kStatusColumn = 3;
