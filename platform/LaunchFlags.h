#pragma once
// The launch wishes of the launch-flags word that children and the relaunch helper are started with
// (header-only, no Qt: the relaunch helper uses it too).

inline constexpr unsigned long kLaunchAndHide = 0x00100000;
inline constexpr unsigned long kLaunchWithoutActivation = 0x00000200;
inline constexpr unsigned long kLaunchWithoutAddingToRecents = 0x00000100;

// Linux has no launch service: the wishes reach our own applications through these variables.
inline constexpr const char* kLaunchHiddenVariable = "KIVO_LAUNCH_HIDDEN";
inline constexpr const char* kLaunchNoActivateVariable = "KIVO_LAUNCH_NO_ACTIVATE";
