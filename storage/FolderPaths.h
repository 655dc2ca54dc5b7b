#pragma once
// The folder layout that every station shares: the day string that names the per-day folders, the
// configured root folders, the working folders beside the program, safe (unused) file names,
// forced permissions and the oldest-first order of movies. Every function that reads preferences
// takes the store to read from.
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <sys/types.h>

class Defaults;

// The pattern used when prefDailyDateFormat is missing or blank, and the one the reset command writes.
inline constexpr const char* kFallbackDailyDateFormat = "yyyy-MM-dd";
inline constexpr const char* kFactoryDailyDateFormat = "yyyyMMdd";
// Working folders that lie beside the program's bundle.
inline constexpr const char* kCameraWorkingFolderName = "WorkingFolderForCamera";
inline constexpr const char* kSalesWorkingFolderName = "WorkingFolderForSales";
// Subfolders of the day's master originals folder.
inline constexpr const char* kPurchasedFolderName = "_Purchased";
inline constexpr const char* kNotPurchasedFolderName = "_NotPurchased";

// A leading "~" or "~/" stands for the home folder (the factory defaults write roots that way).
// Every folder preference is read through this.
QString expandTildeInPath(const QString& path);
// The store's value for a folder key, with "~" expanded; "" when unset or not text.
QString folderPathForKey(const Defaults& defaults, const QString& key);

// The day string of `moment` minus the given hours and minutes, in the prefDailyDateFormat pattern
// (read at every call; blank or missing means "yyyy-MM-dd"; a pattern with "/" or "..", which would
// leave the root folder, is refused for the factory pattern).
QString dayStringForMoment(const Defaults& defaults, const QDateTime& moment, qint16 hoursBack,
                           qint16 minutesBack);
QString computeCurrentDaysFolderString2(const Defaults& defaults, qint16 hoursBack, qint16 minutesBack);
// Today's day string: now minus 3 hours, so a working day runs from 03:00 to 02:59.
QString getTodaysDateAsString(const Defaults& defaults);
// Writes the factory pattern "yyyyMMdd" and saves the store at once.
void setToFactoryDateFormatString(Defaults& defaults);

// The root folder of the key joined with the day string; "" (no path) when the key has no value.
QString getDailyFolderPathForKey(const Defaults& defaults, const QString& key);
QString getDailyFolderPathForMasterOriginalVideos(const Defaults& defaults);
QString getDailyFolderPathForToBeBurnedFolder(const Defaults& defaults);
QString getDailyFolderPathForFinishedDvds(const Defaults& defaults);
// The folder that contains the bundle / folderName / day string.
QString getWorkingDirectoryPath(const Defaults& defaults, const QString& folderName);

// True when the path (an existing item) is, or lies inside, one of the configured event folders or
// the working folders beside the bundle, symbolic links resolved.
bool isInsideEventFolders(const Defaults& defaults, const QString& path);
// True when the path now is a folder; missing parents are made, new folders get mode 0777, and an
// existing folder gets 0777 only when it lies inside the event folders that the store names. On
// failure, error (when given) gets the system's reason.
bool createDirectoryIfMissing(const Defaults& defaults, const QString& path, QString* error = nullptr);
// Keeps the type and set-id/sticky bits and takes the nine permission bits from mode.
bool setPermission(const QString& path, mode_t mode);
bool setPermissionInC(const char* path, mode_t mode);

// Checks one root folder given as folder-choice parameters (prefFolderNameKey, prefFolderNameIsValidKey,
// prefFolderAliasDataKey name its three preference keys): creates a never-chosen root, follows a
// moved or renamed root through its alias, and keeps the validity flag current.
bool validateFolderPrefWithParam(Defaults& defaults, const QVariantMap& param);

// A path that names no existing item: the base, else "stem N.ext" for N = 1..999; the base itself
// (which exists) when all are taken.
QString createSafeFilePathFromBase(const QString& basePath);
// The same names, each taken by creating an empty file exclusively, so that two writers (two
// processes, or two jobs whose files are not open yet) never get one name.
QString claimSafeFilePathFromBase(const QString& basePath);

// Comparators over movie records {"path", "lastModDate"}: -1 ordered ascending, 0 same, 1 descending.
// The context is ignored.
int mySortByDateAscending(const QVariantMap& a, const QVariantMap& b, void* context = nullptr);
int mySortByDateDescending(const QVariantMap& a, const QVariantMap& b, void* context = nullptr);
int mySortByDate(const QVariantMap& a, const QVariantMap& b, void* context = nullptr);
// A movie record for a file: {"path": path, "lastModDate": its modification date}.
QVariantMap movieRecordForPath(const QString& path);
