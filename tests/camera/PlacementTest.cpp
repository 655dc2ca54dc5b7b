/*
 * Tests how a finished scratch recording is placed into a customer folder as "<id>_001.mp4"
 * without replacing any existing file, which folders may be created, the permission bits given to
 * folders and files, and how a failed copy is reported. Each Placement test starts from a scratch
 * file holding "new take" in a temporary root, with temporary defaults, and builds its request
 * through forCustomer. CustomerIds is tested separately for which ids may form part of a file
 * name.
 */
#include "camera/CustomerIds.h"
#include "camera/RecordingPlacement.h"
#include "platform/PrefKeys.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// A failing ASSERT in a void helper returns only from the helper, so the calling test goes on.
void write(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    // An unreadable file yields a marker instead of empty content, so a comparison fails visibly
    // rather than matching an empty expectation.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

mode_t permissionsOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Masking with 0777 drops the file-type and special bits; if stat fails, the zeroed struct
    // gives 0.
    return st.st_mode & 0777;
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        // The scratch name follows the recorder's date-time pattern for scratch files.
        scratch = root.filePath("myRecordedMovie_20101105_120000.mp4");
        write(scratch, "new take");
    }
    PlacementRequest forCustomer(const QString& id, const QString& folder) {
        PlacementRequest request;
        request.recording = {scratch, id, folder, true};
        // SetUp never creates this folder, so a test can check whether placement creates it.
        request.masterOriginalsFolder = root.filePath("originals/20101105");
        return request;
    }
    kivotest::TempDefaults defaults;
    QTemporaryDir root;
    QString scratch;
};
} // namespace

TEST(CustomerIds, RefusesWhatCannotNameAMovieFile) {
    struct Case {
        QString id;
        bool safe;
    };
    // The length limit is on encoded bytes: 66 CJK characters are 198 UTF-8 bytes and pass, while
    // 90 such characters are far fewer than 200 characters yet 270 bytes, and are refused.
    const Case cases[] = {
        {"55", true},
        {QString(200, 'a'), true},
        {QString(201, 'a'), false},
        {QString(66, QChar(0x4E2D)), true},  // 198 bytes
        {QString(90, QChar(0x4E2D)), false}, // 90 characters, 270 bytes
        {"", false},
        {".", false},
        {"..", false},
        {"../55", false},
        {QString("5\n5"), false},
        {QString("5") + QChar(0) + "5", false},
        {"Zoë Smith", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CustomerIds::isSafeFileNameComponent(c.id), c.safe) << c.id.left(20).toStdString();
}

TEST_F(Placement, ATakenNameIsNeverReplaced) {
    const QString folder = root.filePath("pos");
    QDir().mkpath(folder);
    struct Case {
        QStringList taken;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "D1_001.mp4"},
        {{"D1_001.mp4"}, "D1_001 1.mp4"},
        {{"D1_001.mp4", "D1_001 1.mp4"}, "D1_001 2.mp4"},
    };
    // The free name is the first of "D1_001", "D1_001 1", "D1_001 2" and so on that is not taken.
    for (const Case& c : cases) {
        // The folder is emptied before each case so only that case's taken names exist.
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + "/" + name);
        for (const QString& name : c.taken)
            write(folder + "/" + name, name.toUtf8());
        QString placed;
        ASSERT_TRUE(RecordingPlacement::place(*defaults, forCustomer("D1", folder), &placed));
        EXPECT_EQ(placed, folder + "/" + c.expected);
        EXPECT_EQ(contentOf(placed), "new take");
        for (const QString& name : c.taken)
            EXPECT_EQ(contentOf(folder + "/" + name), name.toUtf8()) << c.expected;
    }
    // After all placements, no hidden .kivo-partial* file may be left behind in the folder.
    EXPECT_TRUE(QDir(folder).entryList({".kivo-partial*"}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(Placement, OnlyTheLastFolderIsCreated) {
    QDir().mkpath(root.filePath("share"));
    QString placed, error;
    // Only the last folder is missing here, so it is created, with 0777 on the folder and 0666 on
    // the movie.
    EXPECT_TRUE(RecordingPlacement::place(*defaults, forCustomer("D1", root.filePath("share/20101105")),
                                          &placed, &error));
    EXPECT_EQ(placed, root.filePath("share/20101105/D1_001.mp4"));
    EXPECT_EQ(permissionsOf(root.filePath("share/20101105")), mode_t(0777));
    EXPECT_EQ(permissionsOf(placed), mode_t(0666));

    // A share that is not mounted: nothing is made locally in its place.
    EXPECT_FALSE(RecordingPlacement::place(*defaults, forCustomer("D1", root.filePath("mnt/share/20101105")),
                                           &placed, &error));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("mnt")));
    // The error names the parent that does not exist, mnt/share.
    EXPECT_TRUE(error.contains(root.filePath("mnt/share"))) << error.toStdString();

    // Without a customer folder, a missing master-originals root is not made either.
    EXPECT_FALSE(RecordingPlacement::place(*defaults, forCustomer("D1", ""), &placed, &error));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("originals")));
    // The scratch recording survives the failed placement.
    EXPECT_TRUE(QFileInfo::exists(scratch));
}

TEST_F(Placement, AnExistingFolderOutsideTheEventFoldersKeepsItsMode) {
    const QString home = root.filePath("home");
    QDir().mkpath(home);
    ::chmod(QFile::encodeName(home).constData(), 0700);
    QString placed;
    ASSERT_TRUE(RecordingPlacement::place(*defaults, forCustomer("D1", home), &placed));
    // An existing folder that is not the configured originals folder keeps its 0700, and the movie
    // gets 0644.
    EXPECT_EQ(permissionsOf(home), mode_t(0700));
    EXPECT_EQ(permissionsOf(placed), mode_t(0644));

    defaults->setString(home, sPrefOriginalVideosFolder); // now it is the event's folder
    ASSERT_TRUE(RecordingPlacement::place(*defaults, forCustomer("D2", home), &placed));
    // Once the same folder is the configured originals folder, it is widened to 0777 and the movie
    // gets 0666.
    EXPECT_EQ(permissionsOf(home), mode_t(0777));
    EXPECT_EQ(permissionsOf(placed), mode_t(0666));
}

TEST_F(Placement, AFailedCopyGivesTheSystemsReason) {
    const QString folder = root.filePath("pos");
    QDir().mkpath(folder);
    // The scratch is rewritten at 256 KiB, four times the 64 KiB file-size limit set below.
    write(scratch, QByteArray(256 * 1024, 'x'));
    // A write that the system refuses part way, as on a full disk.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignoring it
    // makes the write fail with EFBIG instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    QString placed, error;
    const bool ok = RecordingPlacement::place(*defaults, forCustomer("D1", folder), &placed, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    // The reported error is exactly the system's text for EFBIG.
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Hidden | QDir::Files).isEmpty()); // no half movie left
    EXPECT_TRUE(QFileInfo::exists(scratch));
}
