/*
 * Tests for the process-wide logger ZOVREK_Log, the log-file manager built on it, system-info
 * helpers and C-string decoding. The logger tags and timestamps each line and writes it to
 * standard error, to a log file, or to a bounded pending buffer while no file is set. It can take
 * over standard error into its file, roll files at a size limit into an "_old" file, and post a
 * notification for each written line. Its state is static, so tests reset it with initialize.
 */
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "storage/TextDecoding.h"
#include "storage/ZOVREK_Log.h"
#include "storage/ZQLogFileManager.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace storagetest;

namespace {
// Reads a whole file, giving an empty array when it cannot be opened.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test starts from a freshly set-up logger and leaves none behind.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { ZOVREK_Log::initialize(); }
    void TearDown() override { ZOVREK_Log::initialize(); }
    QTemporaryDir dir;
};
} // namespace

// File lines carry a short tag and a timestamp with milliseconds and zone offset: level 0 is I, 2
// is D2, err is E, 4 is W and 7 is D. The application name appears in file lines only after
// setShouldLogAppName, while the debug labels on standard error carry it already. A message with
// line feeds becomes one line per piece, the empty middle piece included.
TEST_F(LogTest, LevelsTagsLabelsAndLines) {
    ZOVREK_Log::setApplicationName("Kivo-Video");
    ZOVREK_Log::setShouldLogToStdErr(true); // keeps standard error where it is
    const QString file = dir.filePath("app.log");
    ASSERT_TRUE(ZOVREK_Log::setLogFile(file));
    EXPECT_FALSE(ZOVREK_Log::setLogFile(file)); // one file per process

    StderrCapture err;
    ZOVREK_Log::logLevel(0, "zero");
    ZOVREK_Log::logLevel(2, "two");
    ZOVREK_Log::err("three");
    ZOVREK_Log::logLevel(4, "four");
    ZOVREK_Log::logLevel(7, "seven");
    ZOVREK_Log::setShouldLogAppName(true);
    ZOVREK_Log::debug("a\n\nb");
    const QStringList lines = QString::fromUtf8(readAll(file)).split('\n', Qt::SkipEmptyParts);
    const QString stamp = R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4}\])";
    const QStringList expected{"I " + stamp + " zero",         "D2 " + stamp + " two",
                               "E " + stamp + " three",        "W " + stamp + " four",
                               "D " + stamp + " seven",        "D " + stamp + " Kivo-Video: a",
                               "D " + stamp + " Kivo-Video: ", "D " + stamp + " Kivo-Video: b"};
    ASSERT_EQ(lines.size(), expected.size()) << lines.join('\n').toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(QRegularExpression('^' + expected[i] + '$').match(lines[i]).hasMatch())
            << lines[i].toStdString();
    const QByteArray labels = err.text();
    for (const char* label : {"INFO: zero\n", "DEBUG2: Kivo-Video: two\n", "ERROR: three\n", "WARN: four\n",
                              "DEBUG: Kivo-Video: seven\n", "DEBUG: Kivo-Video: a\n"})
        EXPECT_TRUE(labels.contains(label)) << label;
}

TEST_F(LogTest, PendingLinesReachTheFileAndStayBounded) {
    StderrCapture err;                  // standard-error logging is on: keep the test output clean
    // With neither standard error nor a file, a line is dropped outright instead of waiting in the
    // pending buffer.
    ZOVREK_Log::logLevel(0, "dropped"); // neither standard error nor a file: nothing kept
    EXPECT_TRUE(ZOVREK_Log::pendingBuffer().isEmpty());
    ZOVREK_Log::setShouldLogToStdErr(true);
    ZOVREK_Log::logLevel(0, "early");
    const QString line = QString(990, 'x');
    for (int i = 0; i < 1100; ++i)
        ZOVREK_Log::logLevel(0, line);
    // Until a file is set, lines wait in the pending buffer. 1100 lines of 990 characters, about
    // 1.09 million, exceed kPendingLimit, so the oldest text, "early" first, is dropped. The size
    // then stays within the limit plus 1100 characters of slack.
    EXPECT_LE(ZOVREK_Log::pendingBuffer().size(), ZOVREK_Log::kPendingLimit + 1100);
    EXPECT_FALSE(ZOVREK_Log::pendingBuffer().contains("early"));
    // Setting the file writes the pending lines into it and empties the buffer, so the file gets
    // over 900000 bytes.
    ASSERT_TRUE(ZOVREK_Log::setLogFile(dir.filePath("later.log")));
    EXPECT_TRUE(ZOVREK_Log::pendingBuffer().isEmpty());
    EXPECT_GT(readAll(dir.filePath("later.log")).size(), 900000);
}

// Without standard-error logging, setLogFile sends the process's standard error into the file.
// Text written there by other code then lands in the log and not on the real stream.
TEST_F(LogTest, FileTakesStandardErrorWhenNotLoggingThere) {
    StderrCapture restore;
    const QString file = dir.filePath("own.log");
    ASSERT_TRUE(ZOVREK_Log::setLogFile(file));
    std::fputs("from a library\n", stderr);
    std::fflush(stderr);
    ZOVREK_Log::logLevel(4, "warned");
    const QByteArray text = readAll(file);
    EXPECT_TRUE(text.contains("from a library\n"));
    EXPECT_TRUE(text.contains(" warned\n"));
    // The file is created readable and writable by user and group and readable by others.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0666, QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                          QFileDevice::ReadOther);
    EXPECT_FALSE(restore.text().contains("from a library"));
    ZOVREK_Log::initialize();
    // An empty path fails. So does a path in a missing folder, which logs errno 2, no such file or
    // directory.
    EXPECT_FALSE(ZOVREK_Log::setLogFile(QString()));
    kivotest::LogCapture log;
    EXPECT_FALSE(ZOVREK_Log::setLogFile(dir.filePath("missing/folder/x.log")));
    EXPECT_TRUE(
        log.contains("Failed to open log file at " + dir.filePath("missing/folder/x.log") + "; error 2 \""));
}

// With notifications on, each line written to the file posts kZOVREK_LogFileDidUpdate. It carries
// the file path as object and the formatted line, tag through line feed, under
// "ZOVREK_LogFileAddedString".
TEST_F(LogTest, FileLinesAreAnnounced) {
    ZOVREK_Log::setShouldLogToStdErr(true);
    ASSERT_TRUE(ZOVREK_Log::setLogFile(dir.filePath("n.log")));
    ZOVREK_Log::setShouldNotifyForLogUpdates(true);
    QObject owner;
    QList<Notification> seen;
    NotificationCenter::defaultCenter().addObserver(&owner, kZOVREK_LogFileDidUpdate,
                                                    [&](const Notification& n) { seen << n; });
    StderrCapture err;
    ZOVREK_Log::logLevel(0, "hello");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].object.toString(), dir.filePath("n.log"));
    const QString added = seen[0].userInfo.value("ZOVREK_LogFileAddedString").toString();
    EXPECT_TRUE(added.startsWith("I [") && added.endsWith(" hello\n")) << added.toStdString();
}

// Each line has an eight-digit hex offset, two groups of eight bytes with an extra space between
// them, and the printable characters between bars, with others shown as dots. A short row is
// padded to full width: 3 bytes leave 13 slots of three characters plus the gap space, and 4 bytes
// leave 12 slots (4 in the first group, 8 in the second) plus the gap. Empty input gives no lines.
TEST_F(LogTest, HexDumpLines) {
    EXPECT_EQ(ZOVREK_Log::hexDumpLines(QByteArray("\x41\x25\x0a", 3)),
              QStringList{"00000000  41 25 0a " + QString(13 * 3 + 1, ' ') + " |A%.|"});
    QByteArray bytes;
    for (int i = 0; i < 20; ++i)
        bytes += char(0x30 + i);
    const QStringList lines = ZOVREK_Log::hexDumpLines(bytes);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "00000000  30 31 32 33 34 35 36 37  38 39 3a 3b 3c 3d 3e 3f  |0123456789:;<=>?|");
    EXPECT_EQ(lines[1], "00000010  40 41 42 43 " + QString(4 * 3 + 1 + 8 * 3, ' ') + " |@ABC|");
    EXPECT_TRUE(ZOVREK_Log::hexDumpLines({}).isEmpty());
}

// A file is rolled only once it reaches kRollSize. One byte less leaves it alone; at the size, its
// text moves to the _old.log file and the file is left empty.
TEST_F(LogTest, RollingAtOneMebibyte) {
    StderrCapture err;
    const QString file = dir.filePath("app.log");
    touch(file, QByteArray(ZOVREK_Log::kRollSize - 1, 'a'));
    ZOVREK_Log::rollLogFileIfNecessary(file);
    EXPECT_EQ(QFileInfo(file).size(), ZOVREK_Log::kRollSize - 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("app_old.log")));

    touch(file, QByteArray(ZOVREK_Log::kRollSize, 'a'));
    ZOVREK_Log::rollLogFileIfNecessary(file);
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_EQ(QFileInfo(dir.filePath("app_old.log")).size(), ZOVREK_Log::kRollSize);
    // A path with no extension gets "_old.log" appended.
    EXPECT_EQ(ZOVREK_Log::oldLogPathFor("/l/plain"), "/l/plain_old.log");
}

// The old log holds 10485000 bytes of numbered lines and the current one holds 2000 bytes. Rolling
// appends the current text to the old, then trims from the front to at most kOldLogCap, cutting
// only right after a line feed so no partial line is kept.
TEST_F(LogTest, OldLogKeepsLastTenMebibytesFromALineStart) {
    StderrCapture err;
    QByteArray old;
    for (int i = 0; old.size() < 10485000 - 100; ++i)
        old += QByteArray::number(i).rightJustified(99, '.') + '\n';
    old += QByteArray(10485000 - old.size() - 1, 'z') + '\n';
    ASSERT_EQ(old.size(), 10485000);
    touch(dir.filePath("app_old.log"), old);
    QByteArray current;
    for (int i = 0; i < 20; ++i)
        current += QByteArray(99, 'c') + '\n';
    touch(dir.filePath("app.log"), current);
    ZOVREK_Log::rollLogFile(dir.filePath("app.log"), QString(), 1000);
    const QByteArray rolled = readAll(dir.filePath("app_old.log"));
    EXPECT_LE(rolled.size(), ZOVREK_Log::kOldLogCap);
    EXPECT_TRUE(rolled.endsWith(current));
    const qsizetype dropped = old.size() + current.size() - rolled.size();
    EXPECT_EQ(old[dropped - 1], '\n'); // the kept text begins right after a line feed
    EXPECT_EQ(QFileInfo(dir.filePath("app.log")).size(), 0);
}

// setupLogFile puts a file named Kivo-Video_ plus more text in Kivo/Logs under XDG_STATE_HOME,
// writes a five-line header to it, and takes over standard error. The third header line gives the
// OS version or a failure message, and the fourth gives the application name and version.
TEST(LogFileManager, DayFileWithHeaderTakesStandardError) {
    ZOVREK_Log::initialize();
    kivotest::TempDefaults defaults;
    QTemporaryDir state;
    ScopedEnv env("XDG_STATE_HOME", state.path());
    StderrCapture restore; // standard error returns to the test afterwards
    ASSERT_TRUE(ZQLogFileManager::setupLogFile());
    const QString path = ZQLogFileManager::logFilePath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), state.path() + "/Kivo/Logs");
    EXPECT_TRUE(QRegularExpression(R"(/Kivo-Video_.+\.log$)").match(path).hasMatch()) << path.toStdString();
    std::fputs("a line on standard error\n", stderr);
    std::fflush(stderr);
    ZQLogFileManager::debug("manager line");
    const QString text = QString::fromUtf8(readAll(path));
    const QStringList header = ZQLogFileManager::headerLines();
    ASSERT_EQ(header.size(), 5);
    EXPECT_EQ(header[0], QString(59, '='));
    EXPECT_TRUE(header[2].startsWith("Mac OS: v") ||
                header[2] == "runShellScript2 failed to get Mac OS version???");
    EXPECT_EQ(header[3], "Kivo-Video => " + ZQLogFileManager::versionString());
    for (const QString& line : header)
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    EXPECT_TRUE(text.contains("a line on standard error"));
    EXPECT_TRUE(QRegularExpression(R"(\nD \[[^\]]+\] manager line\n)").match(text).hasMatch());
    EXPECT_FALSE(restore.text().contains("a line on standard error"));
    ZOVREK_Log::initialize();
}

// Plain files named after the application, matched without regard to case, are removed, while the
// folder Kivo-Video_old and other names stay. By default a file goes to the trash under
// XDG_DATA_HOME and is logged as moved.
TEST(LogFileManager, OldLogsByNameGoToTheTrash) {
    kivotest::TempDefaults defaults;
    QTemporaryDir logs;
    QTemporaryDir data;
    ScopedEnv env("XDG_DATA_HOME", data.path());
    ZQLogFileManager::getApplicationName();
    touch(logs.filePath("kivo-video_20101101.log"));
    touch(logs.filePath("sub/Kivo-Video_20101102.log"));
    touch(logs.filePath("Other_20101101.log"));
    QDir().mkpath(logs.filePath("Kivo-Video_old"));
    const QVariantMap options{{"sourcePath", logs.path()},
                              {"beforeDate", QDateTime::currentDateTime().addDays(1)},
                              {"deleteSubDirectory", false}};
    kivotest::LogCapture log;
    ZQLogFileManager::deleteOldLogsWithOptions(options);
    EXPECT_FALSE(QFileInfo::exists(logs.filePath("kivo-video_20101101.log")));
    EXPECT_TRUE(QFileInfo::exists(data.filePath("Trash/files/kivo-video_20101101.log")));
    EXPECT_TRUE(log.contains("Item Moved To Trash: ["));
    EXPECT_TRUE(QFileInfo::exists(logs.filePath("sub/Kivo-Video_20101102.log"))); // not walked
    EXPECT_TRUE(QFileInfo::exists(logs.filePath("Other_20101101.log")));
    EXPECT_TRUE(QFileInfo(logs.filePath("Kivo-Video_old")).isDir());

    // Young files stay; the whole tree is walked; deletion is immediate when asked.
    QVariantMap deep = options;
    // A cut-off a week back spares files just created, even with the whole tree walked.
    deep["beforeDate"] = QDateTime::currentDateTime().addDays(-7);
    deep["deleteSubDirectory"] = true;
    deep["deleteImmediately"] = true;
    ZQLogFileManager::deleteOldLogsWithOptions(deep);
    EXPECT_TRUE(QFileInfo::exists(logs.filePath("sub/Kivo-Video_20101102.log")));
    deep["beforeDate"] = QDateTime::currentDateTime().addDays(1);
    deep["baseName"] = 12; // wrong type: the application name stands
    ZQLogFileManager::deleteOldLogsWithOptions(deep);
    EXPECT_FALSE(QFileInfo::exists(logs.filePath("sub/Kivo-Video_20101102.log")));
    EXPECT_TRUE(log.contains("Item DELETED: ["));
    EXPECT_TRUE(QFileInfo::exists(logs.filePath("Other_20101101.log")));
}

// hostModelAndArch gives text ending in a parenthesised part, and vmStats reports free memory both
// in bytes and in MB, which is the byte count shifted down 20 bits. startupInfo starts with a line
// of 80 carets.
TEST(SystemInfo, TextsHaveTheirParts) {
    EXPECT_TRUE(QRegularExpression(R"(^.+ \([^)]+\)$)").match(ZOVREK_Base::hostModelAndArch()).hasMatch());
    const auto stats = ZOVREK_Base::vmStats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->value("freeMB").toLongLong(), stats->value("freeBytes").toLongLong() >> 20);
    EXPECT_TRUE(
        ZOVREK_Base::startupInfo().startsWith(QString(80, '^') + "\nKivo-Video starting up\nMac OS X "));
    QTemporaryDir tmp;
    ScopedEnv env("TMPDIR", tmp.path());
    int fd = -1;
    // safeTempFile creates a file with a 16-character name in the folder named by TMPDIR and hands
    // back its open descriptor through the pointer. Each call gives a new name. With TMPDIR
    // pointing at a missing folder, it returns an empty path and logs an error.
    const QString file = ZOVREK_Base::safeTempFile(&fd);
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(QFileInfo(file).absolutePath(), tmp.path());
    EXPECT_EQ(QFileInfo(file).fileName().size(), 16);
    EXPECT_NE(ZOVREK_Base::safeTempFile(), file);
    ScopedEnv missing("TMPDIR", tmp.filePath("missing"));
    kivotest::LogCapture log;
    EXPECT_TRUE(ZOVREK_Base::safeTempFile().isEmpty());
    EXPECT_TRUE(log.contains("ERROR: failed to create temporary file"));
}

// stringWithCString stops at the first zero code unit, whose width follows the encoding, and drops
// a byte order mark. When max is above zero, it reads at most max bytes. Fewer bytes than one code
// unit, or an unknown encoding name, give no value.
TEST(TextDecoding, CStringRules) {
    struct Case {
        QByteArray bytes;
        qsizetype max;
        QByteArray encoding;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QByteArray("Model\0junk", 10), 0, "UTF-8", QString("Model")},
        {"\xEF\xBB\xBF"
         "abc",
         0, "UTF-8", QString("abc")},
        {"\xEF\xBB\xBF"
         "abc",
         4, "UTF-8", QString("a")}, // the mark counts against the maximum
        {"abcdef", 3, "UTF-8", QString("abc")},
        {QByteArray("a\0b\0\0\0c\0", 8), 0, "UTF-16LE", QString("ab")},
        {QByteArray("\xFE\xFF\0h\0i", 6), 0, "UTF-16", QString("hi")},
        {QByteArray("x\0\0\0", 4), 0, "UTF-32LE", QString("x")},
        {QByteArray("\0abc", 4), 0, "UTF-8", QString("")},
        {"abc", 1, "UTF-16LE", std::nullopt}, // less than one code unit
        {"abc", 0, "no-such-encoding", std::nullopt},
        {"caf\xE9", 0, "ISO-8859-1", QString("caf\u00e9")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringWithCString(c.bytes, c.max, c.encoding), c.expected) << c.encoding.constData();
}
