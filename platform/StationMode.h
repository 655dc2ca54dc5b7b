#pragma once
// The station a running copy is, as the preference prefStartupMode stores it (header-only).

enum class StationMode : int { None = 0, Camera = 1, Sales = 2, Output = 3 };

// The station a stored number names; None (the mode chooser) for any other number.
constexpr StationMode stationModeFrom(long long stored) {
    return stored >= 1 && stored <= 3 ? StationMode(stored) : StationMode::None;
}
