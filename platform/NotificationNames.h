/*
 * Each value is the text that posters and observers compare exactly, so a name here and its
 * counterpart in another application must agree character for character, case included.
 */
#pragma once
// Names of the notifications between the program's parts and the suite's other applications.

// Cross-process (distributed) notifications
inline constexpr const char* kKivoVideoAppNotification = "KivoVideoAppNotification";
// Observers match names by exact text, so this one's lower-case start is part of the name.
inline constexpr const char* kKivoXNotification = "kivoXNotification";
inline constexpr const char* kKivoPreviewerNotification = "KivoPreviewerNotification";
inline constexpr const char* kKivoFlashDriveNotification = "KivoFlashDriveNotification";
inline constexpr const char* kKivoNotificationForVideo = "KivoNotificationForVideo";

// In-process notifications
inline constexpr const char* kAddStringToBuffer = "AddStringToBuffer";
// In-process names never leave the program, so only its own code must agree on them.
inline constexpr const char* kNewCustomerId = "NewCustomerId";
inline constexpr const char* kKivoOpenPanel = "KivoOpenPanel";
inline constexpr const char* kKivoNotificationSendToBack = "KivoNotificationSendToBack";
inline constexpr const char* kAppDelegateNotification = "AppDelegateNotification";
inline constexpr const char* kGreenScreenNotification = "GreenScreenNotification";
inline constexpr const char* kOpenSalesPreferenceNotification = "OpenSalesPreferenceNotification";
inline constexpr const char* kPlayMovieNotification = "PlayMovieNotification";
inline constexpr const char* kAVMovieViewNotificaiton = "AVMovieViewNotificaiton";
inline constexpr const char* kChangeMovie = "ChangeMovie";
inline constexpr const char* kUpdateProgressBar = "UpdateProgressBar";
inline constexpr const char* kWatcherStarted = "WatcherStarted";
inline constexpr const char* kWatcherItemChanged = "WatcherItemChanged";
inline constexpr const char* kUploadStartNotification = "UploadStartNotification";
inline constexpr const char* kUploadDoneNotification = "UploadDoneNotification";
inline constexpr const char* kUploadSuccessNotification = "UploadSuccessNotification";
inline constexpr const char* kUploadFailNotification = "UploadFailNotification";
inline constexpr const char* kZOVREK_LogFileDidUpdate = "ZOVREK_LogFileDidUpdate";

// User-info keys and values shared by the cross-process notifications
inline constexpr const char* kKeyAction = "action";
// Distributed user info arrives as a property-list dictionary, so these are keys of that
// dictionary.
inline constexpr const char* kKeySenderApp = "senderApp";
// Both the suffix and the case are part of the text that receivers compare.
inline constexpr const char* kThisSenderApp = "Kivo-Video.app";
