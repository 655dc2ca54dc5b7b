/*
 * Tests for daily folder paths and file-system helpers. They cover the day string built from a
 * date pattern in the defaults and shifted by a start-of-day time, and the daily folders under
 * each configured root. They also cover free file names, permission bits, folder creation, root
 * validation through saved aliases, date comparators and file times. Most tests run on private
 * temporary defaults and a temporary directory, so no setting or file outlives a test.
 */
#include "storage/FolderPaths.h"
#include "platform/Bundle.h"
#include "platform/PrefKeys.h"
#include "storage/FileTimes.h"
#include "storage/MyAliasKit.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/locid.h>

using namespace storagetest;

namespace {
// Builds a local-time moment with seconds at zero, so each case states only the fields that
// matter.
QDateTime local(int y, int m, int d, int h, int min) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Returns the full st_mode of a path, file type bits included, so callers mask what they compare.
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}
} // namespace

// Pins the default locale to US so that day and month names such as "Thu" and "Nov" come out in
// English.
TEST(DayString, FollowsPatternShiftAndFallback) {
    kivotest::TempDefaults defaults{kivotest::TempDefaults::Private};
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    struct Case {
        const char* pattern; // nullptr: key missing
        QDateTime moment;
        const char* expected;
    };
    // The last two arguments of dayStringForMoment are the hour and minute at which a day begins.
    // With 3 and 0, 02:59 on 5 November still counts as 4 November and 03:00 as 5 November, and
    // 02:00 on 1 January falls on the previous year's last day. The two fallbacks differ: a blank
    // or missing pattern yields a dashed date, while a rejected pattern yields the compact
    // yyyyMMdd form.
    const Case cases[] = {
        {"yyyyMMdd", local(2010, 11, 5, 2, 59), "20101104"},
        {"yyyyMMdd", local(2010, 11, 5, 3, 0), "20101105"},
        {"   \n\t ", local(2010, 11, 5, 2, 59), "2010-11-04"},
        {nullptr, local(2010, 11, 5, 12, 0), "2010-11-05"},
        {"yyyyMMdd", local(2011, 1, 1, 2, 0), "20101231"},
        // "YYYY" is the week-based year: the last days of December can carry the next year.
        {"YYYY-MM-dd", local(2010, 12, 31, 12, 0), "2011-12-31"},
        {"yyyy-MM-dd", local(2010, 12, 31, 12, 0), "2010-12-31"},
        {"EEE d MMM yyyy", local(2010, 11, 4, 15, 30), "Thu 4 Nov 2010"},
        // A pattern that would leave the root folder, or add levels to it, gives way to the factory one.
        {"yyyy/MM/dd", local(2010, 11, 5, 12, 0), "20101105"},
        {"'..'", local(2010, 11, 5, 12, 0), "20101105"},
        {"'../../etc'", local(2010, 11, 5, 12, 0), "20101105"},
        {"yyyy..MM", local(2010, 11, 5, 12, 0), "20101105"},
    };
    for (const Case& c : cases) {
        if (c.pattern)
            defaults->setString(c.pattern, sPrefDailyDateFormat);
        else
            defaults->removeObjectForKey(sPrefDailyDateFormat);
        // The pattern, or "(missing)", goes into the failure message so the failing case can be
        // told apart.
        EXPECT_EQ(dayStringForMoment(*defaults, c.moment, 3, 0), c.expected)
            << (c.pattern ? c.pattern : "(missing)");
    }
    defaults->setString("yyyyMMdd", sPrefDailyDateFormat);
    // With the day starting at 03:30, 03:29 still belongs to the previous day.
    EXPECT_EQ(dayStringForMoment(*defaults, local(2010, 11, 5, 3, 29), 3, 30), "20101104");
}

// The factory pattern must reach the file at once: a second Defaults opened on the same file path
// reads it back.
TEST(DayString, FactoryResetIsSavedAtOnce) {
    kivotest::TempDefaults defaults{kivotest::TempDefaults::Private};
    defaults->setString("dd", sPrefDailyDateFormat);
    setToFactoryDateFormatString(*defaults);
    Defaults reread(defaults->filePath());
    EXPECT_EQ(reread.stringForKey(sPrefDailyDateFormat), "yyyyMMdd");
}

// A root with a leading tilde is expanded against the home directory, and a trailing slash is not
// doubled before the day folder. A root left unset gives an empty path rather than a bare day
// string.
TEST(DailyFolders, RootsWithDayAndHomeExpansion) {
    kivotest::TempDefaults defaults{kivotest::TempDefaults::Private};
    defaults->setString("yyyyMMdd", sPrefDailyDateFormat);
    EXPECT_EQ(getDailyFolderPathForMasterOriginalVideos(*defaults), QString()); // unset root: no path
    defaults->setString("~/Kivo Event/Master Originals", sPrefOriginalVideosFolder);
    defaults->setString("/srv/burn/", sPrefToBeBurnedFolder);
    defaults->setInteger(7, sPrefFinishedDvdFolder); // wrong type: treated as unset
    const QString day = getTodaysDateAsString(*defaults);
    EXPECT_EQ(getDailyFolderPathForMasterOriginalVideos(*defaults),
              QDir::homePath() + "/Kivo Event/Master Originals/" + day);
    EXPECT_EQ(getDailyFolderPathForToBeBurnedFolder(*defaults), "/srv/burn/" + day);
    EXPECT_EQ(getDailyFolderPathForFinishedDvds(*defaults), QString());
    // Only a tilde at the start is expanded; one in the middle of a path is kept.
    EXPECT_EQ(expandTildeInPath("~"), QDir::homePath());
    EXPECT_EQ(expandTildeInPath("/a/~/b"), "/a/~/b");

    // The working folder sits beside the application bundle with the day appended. The bundle path
    // is cleared afterwards so later tests do not see it.
    Bundle::setBundlePath("/opt/kivo/Kivo-Video.app");
    EXPECT_EQ(getWorkingDirectoryPath(*defaults, kCameraWorkingFolderName),
              "/opt/kivo/WorkingFolderForCamera/" + day);
    Bundle::setBundlePath({});
}

// A free base is returned unchanged. Otherwise " N" goes before the extension, counting up from 1
// past each taken name: here "123_a 1.mov" is taken, so the result is "123_a 2.mov".
TEST(SafeFilePath, SkipsTakenNames) {
    QTemporaryDir dir;
    const QString base = dir.filePath("123_a.mov");
    EXPECT_EQ(createSafeFilePathFromBase(base), base);
    touch(base);
    touch(dir.filePath("123_a 1.mov"));
    EXPECT_EQ(createSafeFilePathFromBase(base), dir.filePath("123_a 2.mov"));
    // A folder takes a name too; names without an extension get none added.
    QDir().mkpath(dir.filePath("run"));
    EXPECT_EQ(createSafeFilePathFromBase(dir.filePath("run")), dir.filePath("run 1"));
    touch(dir.filePath(".hidden"));
    EXPECT_EQ(createSafeFilePathFromBase(dir.filePath(".hidden")), dir.filePath(".hidden 1"));
    // Text that looks like a placeholder is kept as it is.
    touch(dir.filePath("a%2b.mov"));
    EXPECT_EQ(createSafeFilePathFromBase(dir.filePath("a%2b.mov")), dir.filePath("a%2b 1.mov"));
}

// Suffixes run from 1 to 999. With the base and 1 to 998 taken, 999 is returned. Once 999 is also
// taken, the search gives up, logs, and returns the base itself.
TEST(SafeFilePath, AllThousandNamesTakenGivesBase) {
    QTemporaryDir dir;
    kivotest::LogCapture log;
    touch(dir.filePath("m.mov"));
    for (int n = 1; n <= 998; ++n)
        touch(dir.filePath(QStringLiteral("m %1.mov").arg(n)));
    EXPECT_EQ(createSafeFilePathFromBase(dir.filePath("m.mov")), dir.filePath("m 999.mov"));
    touch(dir.filePath("m 999.mov"));
    EXPECT_EQ(createSafeFilePathFromBase(dir.filePath("m.mov")), dir.filePath("m.mov"));
    EXPECT_TRUE(log.contains("too many times"));
}

// setPermissionInC and setPermission replace only the nine read, write and execute bits. They keep
// the sticky bit already on the folder and the file type bits checked by S_ISDIR.
TEST(Permissions, NineBitsReplacedOthersKept) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("f");
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), S_ISVTX | 0700);
    EXPECT_TRUE(setPermissionInC(QFile::encodeName(folder).constData(), 0777));
    EXPECT_EQ(modeOf(folder) & 07777, mode_t(S_ISVTX | 0777));
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));
    EXPECT_TRUE(setPermission(folder, 01750)); // bits above the nine are not taken from the request
    EXPECT_EQ(modeOf(folder) & 07777, mode_t(S_ISVTX | 0750));
    StderrCapture err;
    EXPECT_FALSE(setPermission(dir.filePath("missing"), 0777));
    EXPECT_TRUE(err.text().contains("setPermission => Unable to get info on itemPath = ["));
}

// Missing folders are made along with all their missing parents and opened to mode 0777. A path
// that is an existing file, that runs through a file, or that is empty is refused without touching
// the file.
TEST(CreateDirectory, MakesParentsOpenAndRefusesFiles) {
    kivotest::TempDefaults defaults{kivotest::TempDefaults::Private};
    QTemporaryDir dir;
    const QString deep = dir.filePath("a/b/c");
    EXPECT_TRUE(createDirectoryIfMissing(*defaults, deep));
    EXPECT_EQ(modeOf(deep) & 0777, mode_t(0777));
    EXPECT_EQ(modeOf(dir.filePath("a")) & 0777, mode_t(0777));
    touch(dir.filePath("file"));
    EXPECT_FALSE(createDirectoryIfMissing(*defaults, dir.filePath("file")));
    EXPECT_TRUE(QFileInfo(dir.filePath("file")).isFile());
    EXPECT_FALSE(createDirectoryIfMissing(*defaults, dir.filePath("file/sub")));
    EXPECT_FALSE(createDirectoryIfMissing(*defaults, QString()));
}

// An existing folder is reopened to 0777 only when its real location, after symbolic links and
// ".." are resolved, lies within the configured root (here only the to-be-burned root is set). The
// root itself counts as within; home stays at 0700 however it is reached.
TEST(CreateDirectory, OpensUpAnExistingFolderOnlyInsideTheEventFolders) {
    kivotest::TempDefaults defaults{kivotest::TempDefaults::Private};
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("event/20101105"));
    QDir().mkpath(dir.filePath("home"));
    QFile::link(dir.filePath("event"), dir.filePath("link-to-event"));
    QFile::link(dir.filePath("home"), dir.filePath("event/link-to-home"));
    defaults->setString(dir.filePath("event"), sPrefToBeBurnedFolder);
    struct Case {
        const char* folder;
        mode_t expected;
    };
    const Case cases[] = {
        {"event", 0777},
        {"event/20101105", 0777},
        {"link-to-event/20101105", 0777},
        {"home", 0700},
        {"event/link-to-home", 0700}, // a link out of the event folder leads
                                      // elsewhere
        {"event/../home", 0700},
    };
    for (const Case& c : cases) {
        // Every folder is reset to 0700 before each case, so a case passes only if its own call
        // opened the folder.
        for (const char* f : {"event", "event/20101105", "home"})
            ::chmod(QFile::encodeName(dir.filePath(f)).constData(), 0700);
        EXPECT_TRUE(createDirectoryIfMissing(*defaults, dir.filePath(c.folder)));
        EXPECT_EQ(modeOf(dir.filePath(c.folder)) & 0777, c.expected) << c.folder;
    }
}

// Fixture for validateFolderPrefWithParam: param names the originals root key together with its
// validity and alias keys.
class ValidateFolder : public ::testing::Test {
protected:
    kivotest::TempDefaults defaults{kivotest::TempDefaults::Private};
    QTemporaryDir dir;
    const QVariantMap param{{prefFolderNameKey, sPrefOriginalVideosFolder},
                            {prefFolderNameIsValidKey, sPrefOriginalVideosFolderIsValid},
                            {prefFolderAliasDataKey, sPrefOriginalVideosFolderAliasData}};
};

// A root stored as a path but never validated is created with its parents, flagged valid, and gets
// alias data saved.
TEST_F(ValidateFolder, NeverChosenRootIsCreatedAndRemembered) {
    const QString root = dir.filePath("Event/Masters");
    defaults->setString(root, sPrefOriginalVideosFolder);
    EXPECT_TRUE(validateFolderPrefWithParam(*defaults, param));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(defaults->boolForKey(sPrefOriginalVideosFolderIsValid));
    EXPECT_FALSE(defaults->dataForKey(sPrefOriginalVideosFolderAliasData).isEmpty());
}

// The stored path no longer exists, but the saved alias still resolves. The renamed folder's path
// then replaces the stored one and the flag turns valid again.
TEST_F(ValidateFolder, RenamedRootIsFollowed) {
    const QString root = dir.filePath("Masters");
    QDir().mkpath(root);
    defaults->setString(root, sPrefOriginalVideosFolder);
    MyAliasKit::savePathForKey(*defaults, root, sPrefOriginalVideosFolderAliasData);
    defaults->setBool(false, sPrefOriginalVideosFolderIsValid);
    ASSERT_TRUE(QDir().rename(root, dir.filePath("Masters 2010")));
    EXPECT_TRUE(validateFolderPrefWithParam(*defaults, param));
    EXPECT_EQ(defaults->stringForKey(sPrefOriginalVideosFolder), dir.filePath("Masters 2010"));
    EXPECT_TRUE(defaults->boolForKey(sPrefOriginalVideosFolderIsValid));
}

// When neither the path nor the alias leads to a folder, validation fails and clears the flag.
TEST_F(ValidateFolder, LostRootIsMarkedInvalid) {
    const QString root = dir.filePath("Masters");
    QDir().mkpath(root);
    defaults->setString(root, sPrefOriginalVideosFolder);
    defaults->setBool(true, sPrefOriginalVideosFolderIsValid);
    MyAliasKit::savePathForKey(*defaults, root, sPrefOriginalVideosFolderAliasData);
    QDir(root).removeRecursively();
    EXPECT_FALSE(validateFolderPrefWithParam(*defaults, param));
    EXPECT_FALSE(defaults->boolForKey(sPrefOriginalVideosFolderIsValid));
    EXPECT_FALSE(QFileInfo::exists(root)); // not recreated behind the user's back

    // A missing root key, or a parameter map with no keys at all, also fails.
    defaults->removeObjectForKey(sPrefOriginalVideosFolder);
    EXPECT_FALSE(validateFolderPrefWithParam(*defaults, param));
    EXPECT_FALSE(validateFolderPrefWithParam(*defaults, QVariantMap{}));
}

// mySortByDate orders like mySortByDateAscending, and mySortByDateDescending reverses it. All
// three return 0 for equal dates whatever the paths. The third argument may be left out or passed
// as null.
TEST(DateOrder, ComparatorsAgreeOnOrderAndTies) {
    const QDateTime t = local(2010, 11, 4, 15, 30);
    const QVariantMap older{{"path", "/a"}, {"lastModDate", t}};
    const QVariantMap newer{{"path", "/b"}, {"lastModDate", t.addSecs(1)}};
    const QVariantMap same{{"path", "/c"}, {"lastModDate", t}};
    EXPECT_EQ(mySortByDateAscending(older, newer), -1);
    EXPECT_EQ(mySortByDateAscending(newer, older), 1);
    EXPECT_EQ(mySortByDateDescending(older, newer), 1);
    EXPECT_EQ(mySortByDate(older, newer), -1);
    for (auto cmp : {mySortByDate, mySortByDateAscending, mySortByDateDescending})
        EXPECT_EQ(cmp(older, same, nullptr), 0);
}

// The file's modification time is set ten days back, then checked against a cut-off five days
// back.
TEST(FileTimes, CreationDateRulesAndEarlierTest) {
    QTemporaryDir dir;
    const QString file = dir.filePath("f.log");
    touch(file);
    const QDateTime mtime = QDateTime::currentDateTimeUtc().addDays(-10);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(mtime, QFileDevice::FileModificationTime));
    f.close();

    EXPECT_TRUE(itemIsEarlierThan(file, QDateTime::currentDateTime().addDays(-5)));
    EXPECT_FALSE(itemIsEarlierThan(file, fileDatesOfItem(file).modification)); // equal is not earlier
    // The birth time (now, where the file system keeps one) is later than the cut-off.
    if (fileDatesOfItem(file).creation.isValid()) {
        EXPECT_FALSE(itemIsEarlierThan(file, QDateTime::currentDateTime().addDays(-5), "filecreationdate"));
    }

    const QDateTime modified = local(2010, 11, 4, 12, 0);
    // A creation date at either epoch, 1904 or 1970 in UTC, or an invalid one, is treated as
    // unknown and replaced by the modification date. Any other creation date is kept, even one
    // earlier than the modification.
    const QDateTime zero1904(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime zero1970(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(effectiveCreationDate({zero1904, modified}), modified);
    EXPECT_EQ(effectiveCreationDate({zero1970, modified}), modified);
    EXPECT_EQ(effectiveCreationDate({QDateTime(), modified}), modified);
    EXPECT_EQ(effectiveCreationDate({modified.addDays(-1), modified}), modified.addDays(-1));

    kivotest::LogCapture log;
    // A missing file counts as not earlier: the call returns false and logs.
    EXPECT_FALSE(itemIsEarlierThan(dir.filePath("gone"), QDateTime::currentDateTime()));
    EXPECT_TRUE(log.contains("itemIsEarlierThan -> file may NOT exist anymore?????"));
}
