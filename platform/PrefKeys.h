/*
 * Names each key of the preferences store once as a compile-time string, so every reader of a
 * setting uses the same spelling. Each value is the constant's name without its leading prefix
 * letter (sPrefStartupMode is "prefStartupMode"), and the three parameter-dictionary keys at the
 * end equal their names exactly. The strings are the stored keys themselves: changing one leaves
 * existing preference files holding the value under the old spelling only, so the setting would
 * read as unset.
 */
#pragma once
// Keys of the preferences store that more than one folder reads (header-only, the bottom layer).
// A key that only one folder reads lives in that folder (camera/CameraPrefKeys.h, web/WebPrefKeys.h).

// Start-up and shell
inline constexpr const char* sPrefStartupMode = "prefStartupMode";
inline constexpr const char* sPrefTestGreenScreenFF = "prefTestGreenScreenFF";
inline constexpr const char* sPrefIPAddress = "prefIPAddress";
inline constexpr const char* sPrefAppVersion = "prefAppVersion";
inline constexpr const char* sPrefDoShowMenuBar = "prefDoShowMenuBar";

// Camera and sales stations
inline constexpr const char* sPrefInterfaceWithKivo = "prefInterfaceWithKivo";
inline constexpr const char* sPrefRenameStringKey = "prefRenameStringKey";
// The only key here whose constant starts with c rather than s; its value follows the same pattern
// as the rest.
inline constexpr const char* cPrefErrorMessage = "prefErrorMessage";

// Folders
inline constexpr const char* sPrefOriginalVideosFolder = "prefOriginalVideosFolder";
// Each chosen folder has three keys, its path, an IsValid flag and AliasData, matching the three
// folder-choice parameter keys at the end of this header.
inline constexpr const char* sPrefOriginalVideosFolderIsValid = "prefOriginalVideosFolderIsValid";
inline constexpr const char* sPrefOriginalVideosFolderAliasData = "prefOriginalVideosFolderAliasData";
inline constexpr const char* sPrefToBeBurnedFolder = "prefToBeBurnedFolder";
inline constexpr const char* sPrefToBeBurnedFolderIsValid = "prefToBeBurnedFolderIsValid";
inline constexpr const char* sPrefToBeBurnedFolderAliasData = "prefToBeBurnedFolderAliasData";
inline constexpr const char* sPrefFinishedDvdFolder = "prefFinishedDvdFolder";
inline constexpr const char* sPrefFinishedDvdFolderIsValid = "prefFinishedDvdFolderIsValid";
inline constexpr const char* sPrefFinishedDvdFolderAliasData = "prefFinishedDvdFolderAliasData";
inline constexpr const char* sPrefDailyDateFormat = "prefDailyDateFormat";
// From here down, the folder and chapter settings stand alone, with no IsValid or AliasData
// partner.
inline constexpr const char* sPrefMasterDvdFolderFolder = "prefMasterDvdFolderFolder";
inline constexpr const char* sPrefLocalWorkingFolder = "prefLocalWorkingFolder";
inline constexpr const char* sPrefBeginningChapterName = "prefBeginningChapterName";
inline constexpr const char* sPrefEndingChapterName = "prefEndingChapterName";
inline constexpr const char* sPrefDvdTitleStringFormat = "prefDvdTitleStringFormat";

// Sales station
inline constexpr const char* sPrefSalesQTMovie = "prefSalesQTMovie";
inline constexpr const char* sPrefRunSalesWindowInKioskMode = "prefRunSalesWindowInKioskMode";
inline constexpr const char* sPrefSalesLoopMoveInPlayBack = "prefSalesLoopMoveInPlayBack";
inline constexpr const char* sPrefFindNextCustomerById = "prefFindNextCustomerById";
inline constexpr const char* sPrefDoBurnUSBFlash = "prefDoBurnUSBFlash";
inline constexpr const char* sPrefDoAllowMovieToBeEdited = "prefDoAllowMovieToBeEdited";
inline constexpr const char* sPrefFinalMovieFileNameFormatString = "prefFinalMovieFileNameFormatString";
inline constexpr const char* sPrefDefaultGSTestVideoFilePathArray = "prefDefaultGSTestVideoFilePathArray";
inline constexpr const char* sPrefDefaultGSTestVideoFileName = "prefDefaultGSTestVideoFileName";
inline constexpr const char* sPrefUseAVFoundation = "prefUseAVFoundation";

// Declared for layouts to bind; no logic reads them.
inline constexpr const char* sPrefQuitTypedString = "prefQuitTypedString";
inline constexpr const char* sPrefClearWindowForNewCustomerID = "prefClearWindowForNewCustomerID";
inline constexpr const char* sPrefLaunchChildApp3 = "prefLaunchChildApp3";

// Keys of parameter dictionaries, not of the store: the folder-choice parameters.
inline constexpr const char* prefFolderNameKey = "prefFolderNameKey";
// Together with prefFolderNameKey and prefFolderAliasDataKey these name the path, validity flag
// and alias data of one folder choice, the same three parts each folder keeps in the store.
inline constexpr const char* prefFolderNameIsValidKey = "prefFolderNameIsValidKey";
inline constexpr const char* prefFolderAliasDataKey = "prefFolderAliasDataKey";
