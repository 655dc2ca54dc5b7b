/*
 * Names of the preference keys the camera station reads and writes, kept in one place so every
 * reader and writer uses the same spelling.
 */
#pragma once
// Preferences that only the camera station reads.

inline constexpr const char* sPrefPromptForIDBeforeRecording = "prefPromptForIDBeforeRecording";
// Read as a float in seconds. A negative or non-number value counts as zero, and anything above
// 300 is cut to 300 before the start waits.
inline constexpr const char* sPrefDelayRecordingInSeconds = "prefDelayRecordingInSeconds";
inline constexpr const char* sPrefAutoSaveWithoutPrompting = "prefAutoSaveWithoutPrompting";
inline constexpr const char* sPrefSaveMovieWithCustomName = "prefSaveMovieWithCustomName";
inline constexpr const char* sPrefOpenQTPlayerAfterSavedMovie = "prefOpenQTPlayerAfterSavedMovie";
inline constexpr const char* sPrefForSTB = "prefForSTB";
inline constexpr const char* sPrefSystemReadyMessage = "prefSystemReadyMessage";
inline constexpr const char* sPrefDesiredCamera = "prefDesiredCamera";
inline constexpr const char* sPrefDesiredMicrophone = "prefDesiredMicrophone";
// An index into the list saved under sPrefVideoCompressionOptions. An index outside that list
// means no saved choice.
inline constexpr const char* sPrefSelectedVideoCompressionIndex = "prefSelectedVideoCompressionIndex";
inline constexpr const char* sPrefVideoCompressionOptions = "prefVideoCompressionOptions";
