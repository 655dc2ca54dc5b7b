#pragma once
// The codes a sheet ends with, as its completion receives them (header-only).

inline constexpr int kSheetCancelTag = 99; // the tag of the button that cancels a sheet

inline constexpr int kSheetCancelled = -1001; // the button tagged 99
inline constexpr int kSheetDone = -1002;      // any other button
inline constexpr int kSheetStopped = -1000;   // ended by the program, or the saved-movie panel's button 99
inline constexpr int kSheetKeptOriginal =
    -2222; // the trim editor: the original movie chosen, nothing written
inline constexpr int kSheetSavedTrimmed = -3333; // the trim editor: the trimmed movie written
