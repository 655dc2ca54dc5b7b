/*
 * Exercises the script helpers end to end against real child processes: the two plain runners, the
 * dictionary-driven launcher that answers a delegate, the reveal and print wrappers, and the
 * find-argument builders together with the tasks that run them. The launcher tests share a
 * TestBundle, whose libexec folder holds the program's scripts plus scripts added per test, and a
 * ScriptReceiver, whose answers list collects each delegate reply in call order. Tests that touch
 * player state point XDG_RUNTIME_DIR at a temporary folder, so pid and argument files stay inside
 * it. Failures are checked through LogCapture text and through the fixed answer "Task failed.".
 */
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "storage/ScriptRunner.h"
#include "storage/ZOVREK_Task.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace storagetest;

namespace {
// Receives script answers the way the stations do.
class ScriptReceiver : public QObject {
    Q_OBJECT
public:
    // Replies in the order they arrive; tests clear the list between cases and index it by call
    // number.
    QStringList answers;
public slots:
    // Appends each reply. The tests expect one call for each launch that gets as far as running a
    // script, and none for a launch refused over bad parameters.
    void processResponseFromScript(const QString& answer) { answers << answer; }
};

// Installs its ScriptedAlertPresenter as the shared presenter for its lifetime, so beeps raised by
// reveal and print are counted in presenter.beeps. The destructor clears the shared pointer, so
// the object must outlive every call that might alert.
class ScopedAlerts {
public:
    ScopedAlerts() { AlertPresenter::setShared(&presenter); }
    ~ScopedAlerts() { AlertPresenter::setShared(nullptr); }
    ScriptedAlertPresenter presenter;
};
} // namespace

// Output comes back exactly as printed, with no newline added. A tool that prints nothing answers
// an empty string, not nullopt.
TEST(RunThisShellScript, OutputStatusAndLargeOutput) {
    EXPECT_EQ(runThisShellScript("/bin/sh", QStringList{"-c", "printf 'a\\nb'"}), QString("a\nb"));
    EXPECT_EQ(runThisShellScript("/bin/true"), QString(""));
    // A failed run answers the fixed text however much it printed.
    EXPECT_EQ(runThisShellScript("/bin/sh", QStringList{"-c", "seq 1 100000; exit 1"}),
              QString("Task failed."));
    // More than a pipe holds is read while the child runs.
    const auto big =
        runThisShellScript("/bin/sh", QStringList{"-c", "head -c 300000 /dev/zero | tr '\\0' x"});
    ASSERT_TRUE(big);
    // Getting the full size back shows that nothing was cut off at the pipe's limit.
    EXPECT_EQ(big->size(), 300000);

    kivotest::LogCapture log;
    // An empty script name is refused before anything launches, with a log line. A missing
    // executable also answers nullopt, which is distinct from the text a failed run answers.
    EXPECT_EQ(runThisShellScript(QString()), std::nullopt);
    EXPECT_TRUE(log.contains("runThisShellScript FAILED => scriptName==nil!"));
    EXPECT_EQ(runThisShellScript("/no/such/tool"), std::nullopt);
}

// Unlike runThisShellScript, a nonzero exit still returns what the tool printed, and the failure
// appears only as a log note.
TEST(RunShellScript2, AnswersOutputEvenOnFailure) {
    kivotest::LogCapture log;
    EXPECT_EQ(runShellScript2("/bin/sh", QStringList{"-c", "echo partial; exit 1"}), QString("partial\n"));
    EXPECT_TRUE(log.contains("runShellScript2 Task failed."));
    // With no arguments the tool runs in the test's current directory, and the log notes that no
    // parameters were given.
    EXPECT_EQ(runShellScript2("/bin/pwd"), QDir::currentPath() + "\n");
    EXPECT_TRUE(log.contains("runShellScript2 => NO param"));
    EXPECT_EQ(runShellScript2(QString()), std::nullopt);
}

// Each test gets a fresh bundle with two added scripts. echoArgs.scpt prints $0 and then every
// argument in brackets, one per line, so empty arguments and arguments with spaces show exactly.
// fails.scpt prints text and then exits 1.
class LaunchScript : public ::testing::Test {
protected:
    void SetUp() override {
        bundle.addScript("echoArgs.scpt", "#!/bin/sh\nfor a in \"$0\" \"$@\"; do echo \"[$a]\"; done\n");
        bundle.addScript("fails.scpt", "#!/bin/sh\necho lots of text\nexit 1\n");
    }
    TestBundle bundle;
    ScriptReceiver receiver;
    // Builds the launcher's dictionary. scriptName is a bare name that is looked up in the
    // bundle's libexec, and delegate is the receiver. scriptParams is added only when valid, so
    // the invalid default exercises the path with no parameters.
    QVariantMap params(const QString& script, const QVariant& scriptParams = {}) {
        QVariantMap p{{"scriptName", script}, {"delegate", QVariant::fromValue<QObject*>(&receiver)}};
        if (scriptParams.isValid())
            p.insert("scriptParams", scriptParams);
        return p;
    }
};

// Worked case: QVariantList{"true", "/m/1.mov"} gives three lines, $0 first and then each element.
// A single QString becomes one argument. An int or a missing value gives no arguments but still
// exactly one answer.
TEST_F(LaunchScript, ArgumentsReachTheScript) {
    const QString script = bundle.bundle + "/libexec/echoArgs.scpt";
    struct Case {
        QVariant scriptParams;
        QString expected;
    };
    const Case cases[] = {
        {QVariantList{"true", "/m/1.mov"}, "[" + script + "]\n[true]\n[/m/1.mov]\n"},
        {QStringList{"a b", ""}, "[" + script + "]\n[a b]\n[]\n"},
        {QString("one"), "[" + script + "]\n[one]\n"},
        {42, "[" + script + "]\n"}, // not text or a list: no argument, the script still runs
        {QVariant(), "[" + script + "]\n"},
    };
    for (const Case& c : cases) {
        receiver.answers.clear();
        // The launcher returns 0 in every case here, so success is read from the delegate's
        // answer, not from the return value.
        EXPECT_EQ(launchScriptWithParameters(params("echoArgs.scpt", c.scriptParams)), 0);
        ASSERT_EQ(receiver.answers.size(), 1);
        EXPECT_EQ(receiver.answers[0], c.expected);
    }
}

TEST_F(LaunchScript, FailuresAreCaughtAndLogged) {
    // A script that fails answers the fixed text instead of its printed output, the same as
    // runThisShellScript does.
    EXPECT_EQ(launchScriptWithParameters(params("fails.scpt")), 0);
    EXPECT_EQ(receiver.answers, QStringList{"Task failed."});

    receiver.answers.clear();
    kivotest::LogCapture log;
    // Each bad input is paired with the log reason it should produce. The last case shows that a
    // name containing ../ is reported as not found, even though it would lead back to the same
    // existing script.
    const std::pair<QVariant, const char*> bad[] = {
        {QVariant(), "Parameters is NIL???"},
        {QVariant(QString("echoArgs.scpt")), "Parameters is the wrong class type (QString)"},
        {QVariantMap{{"delegate", QVariant::fromValue<QObject*>(&receiver)}},
         "scriptName parameter not specified."},
        {params("missing.scpt"), "scriptName (missing.scpt) NOT Found."},
        {params("../libexec/echoArgs.scpt"), "NOT Found."},
    };
    for (const auto& [parameters, reason] : bad) {
        EXPECT_EQ(launchScriptWithParameters(parameters), 0);
        EXPECT_TRUE(log.contains(reason)) << reason;
    }
    // Every bad case also logs the common prefix, and none of them reaches the delegate.
    EXPECT_TRUE(log.contains("launchScriptWithParameters - Bad Parameter..."));
    EXPECT_TRUE(receiver.answers.isEmpty());
}

// Uses the bundle's real scripts. Quitting with no player running still answers success, while
// playing a missing file, revealing a missing item and printing a folder each answer the failure
// text.
TEST_F(LaunchScript, BundleScriptsAnswerAndFail) {
    QTemporaryDir dir;
    // Keeps whatever player state the scripts write inside the temporary folder.
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    EXPECT_EQ(launchScriptWithParameters(params("quitQTPlayer.scpt")), 0);
    EXPECT_EQ(receiver.answers.value(0), "success\n");
    EXPECT_EQ(launchScriptWithParameters(
                  params("playMovieInQTPlayer.scpt", QVariantList{"true", dir.filePath("no.mov")})),
              0);
    EXPECT_EQ(receiver.answers.value(1), "Task failed.");
    EXPECT_EQ(
        runThisShellScript(bundle.bundle + "/libexec/revealInFinder.sh", QStringList{dir.filePath("none")}),
        QString("Task failed."));
    EXPECT_EQ(runThisShellScript(bundle.bundle + "/libexec/printToCups.sh", QStringList{dir.path()}),
              QString("Task failed."));
}

// Places an executable script first on PATH under the name the play script starts. The test then
// launches, plays a file and quits, checking the arguments the player received and that the
// process recorded in the pid file ends and its file is removed.
TEST_F(LaunchScript, PlayerStartsFullScreenAndQuits) {
    QTemporaryDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    // A stand-in player that notes its arguments and stays up until told to quit.
    touch(dir.filePath("bin/mpv"),
          "#!/bin/sh\necho \"$@\" > \"$XDG_RUNTIME_DIR/args\"\nwhile :; do sleep 1; done\n");
    // touch writes a plain file; the owner needs execute permission for the shell to run it from
    // PATH.
    QFile::setPermissions(dir.filePath("bin/mpv"),
                          QFile::permissions(dir.filePath("bin/mpv")) | QFileDevice::ExeOwner);
    ScopedEnv path("PATH", dir.filePath("bin") + ":" + qEnvironmentVariable("PATH"));
    touch(dir.filePath("1.mov"));
    EXPECT_EQ(launchScriptWithParameters(params("launchQTPlayer.scpt")), 0);
    EXPECT_EQ(launchScriptWithParameters(
                  params("playMovieInQTPlayer.scpt", QVariantList{"true", dir.filePath("1.mov")})),
              0);
    EXPECT_EQ(receiver.answers, (QStringList{"success\n", "success\n"}));
    // The player writes its arguments only once it is running, so the test polls instead of
    // reading at once.
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(dir.filePath("args")); }));
    QFile args(dir.filePath("args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Expects the full-screen and no-terminal flags, then --, so that a path starting with a dash
    // is not read as an option.
    EXPECT_EQ(args.readAll(), "--fs --no-terminal -- " + dir.filePath("1.mov").toUtf8() + "\n");
    // The pid file is kept in XDG_RUNTIME_DIR and named with the real user id.
    QFile pidFile(dir.filePath(QStringLiteral("kivo-video-player-%1.pid").arg(::getuid())));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(launchScriptWithParameters(params("quitQTPlayer.scpt")), 0);
    EXPECT_EQ(receiver.answers.value(2), "success\n");
    // The player is gone (reaped by init, or a zombie at worst).
    EXPECT_TRUE(kivotest::waitUntil([&] {
        // A missing /proc entry means the process has been reaped; a state field of Z means it has
        // exited but has not yet been reaped.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    }));
    // Quitting also removes the pid file.
    EXPECT_FALSE(QFileInfo::exists(pidFile.fileName()));
}

// A plain file is refused by reveal, and an empty path is refused too. A folder is refused by
// print, and so is a missing file. Each of these four refusals beeps once.
TEST_F(LaunchScript, RevealAndPrintCheckTheirItem) {
    ScopedAlerts alerts;
    kivotest::LogCapture log;
    QTemporaryDir dir;
    touch(dir.filePath("photo.jpg"));
    revealItemInFinder(dir.filePath("photo.jpg"));
    EXPECT_TRUE(log.contains("User Needs to Select a Valid Existing Folder..."));
    revealItemInFinder(QString());
    printToCups(dir.path());
    EXPECT_TRUE(log.contains("User Needs to Select a Valid Image Item to Print..."));
    printToCups("~/no-such-photo-for-kivo.jpg");
    EXPECT_EQ(alerts.presenter.beeps, 4);
    // A valid item reaches the script (a stand-in that records its argument).
    bundle.addScript("printToCups.sh", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/printed\"\n");
    printToCups(dir.filePath("photo.jpg"));
    QFile printed(bundle.bundle + "/libexec/printed");
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(printed.readAll().trimmed(), dir.filePath("photo.jpg").toUtf8());
}

// Each case pairs inputs with the exact find argument list. Trailing slashes are dropped, though
// "/" stays. Type f or d adds -type, while x adds nothing. A days value adds -not -newerBt "N days
// ago", with "day" singular only for 1. One pattern gives a bare -iname, while several are wrapped
// in ( -iname a -or ... ) after -and. A depth adds -maxdepth before -mindepth 1, and a command
// appends -exec cmd {} +. An empty path yields an empty list.
TEST(FindArguments, ListsAreBuiltInOrder) {
    using L = QStringList;
    struct Case {
        QString path, type;
        L patterns;
        std::optional<unsigned> days, depth;
        QString command;
        L expected;
    };
    const Case cases[] = {
        {"/w/",
         "f",
         {"*.mov"},
         1,
         {},
         "rm",
         {"-H", "/w", "-type", "f", "-and", "-not", "-newerBt", "1 day ago", "-iname", "*.mov", "-mindepth",
          "1", "-exec", "rm", "{}", "+"}},
        {"/w/",
         "f",
         {"*.mov"},
         3,
         2,
         "rm",
         {"-H", "/w", "-type", "f", "-and", "-not", "-newerBt", "3 days ago", "-iname", "*.mov", "-maxdepth",
          "2", "-mindepth", "1", "-exec", "rm", "{}", "+"}},
        {"/a/b//", "x", {}, {}, {}, "", {"-H", "/a/b", "-mindepth", "1"}},
        {"/", "d", {"a", "b", "c"}, 0, {}, "", {"-H",       "/",          "-type", "d",   "-and",   "-not",
                                                "-newerBt", "0 days ago", "-and",  "(",   "-iname", "a",
                                                "-or",      "-iname",     "b",     "-or", "-iname", "c",
                                                ")",        "-mindepth",  "1"}},
        {"", "f", {"*"}, 1, 1, "rm", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZOVREK_Task::findArguments(c.path, c.type, c.patterns, c.days, c.depth, c.command),
                  c.expected)
            << c.path.toStdString();
    // When birth times are not supported, -newerBt becomes the modification-time test -newermt.
    // When they are supported, the list passes through unchanged.
    EXPECT_EQ(ZOVREK_Task::runnableFindArguments({"-not", "-newerBt", "1 day ago"}, false),
              (L{"-not", "-newermt", "1 day ago"}));
    EXPECT_EQ(ZOVREK_Task::runnableFindArguments({"-newerBt"}, true), L{"-newerBt"});
}

// Extensions match without regard to case (a.MOV goes) at any depth, other kinds of file stay, and
// the folder itself survives because of -mindepth 1.
TEST(FindRuns, RemovesMatchingFilesBelowTheFolderOnly) {
    QTemporaryDir dir;
    const QString w = dir.filePath("WorkingFolderForCamera");
    for (const char* name :
         {"20101104/a.MOV", "20101104/b.mp4", "20101104/keep.txt", "c.mov", "20101104/.hidden"})
        touch(w + '/' + name);
    QDir().mkpath(w + "/empty");
    // An age of 0 makes every existing file old enough to match.
    auto task = ZOVREK_Task::removeFilesInDirectoryOfKind(w + '/', {"mov", "mp4"}, 0, std::nullopt);
    ASSERT_TRUE(task);
    ASSERT_TRUE(task->waitUntilExit(30000));
    EXPECT_EQ(task->terminationStatus(), 0);
    EXPECT_FALSE(QFileInfo::exists(w + "/20101104/a.MOV"));
    EXPECT_FALSE(QFileInfo::exists(w + "/20101104/b.mp4"));
    EXPECT_FALSE(QFileInfo::exists(w + "/c.mov"));
    EXPECT_TRUE(QFileInfo::exists(w + "/20101104/keep.txt"));

    // Young items stay: nothing in the folder is a day old.
    task = ZOVREK_Task::removeSubdirectoriesAtPath(w, {}, 1, std::nullopt);
    ASSERT_TRUE(task && task->waitUntilExit(30000));
    EXPECT_TRUE(QFileInfo(w + "/empty").isDir());
    // The pattern .* catches hidden files, which the extension pass left alone.
    task = ZOVREK_Task::removeFilesInDirectoryMatchingPatterns(w, {".*"}, 0, std::nullopt);
    ASSERT_TRUE(task && task->waitUntilExit(30000));
    EXPECT_FALSE(QFileInfo::exists(w + "/20101104/.hidden"));
    // -mindepth 1 keeps the starting folder, even though a pattern matching everything would
    // otherwise include it.
    EXPECT_TRUE(QFileInfo(w).isDir());
}

// The working folder sits beside the bundle path. Three tasks come back in a fixed order: day-old
// movies, hidden files of any age, and day-old folders, which are removed with rmdir.
TEST(FindRuns, CameraWorkingFolderCleanUp) {
    QTemporaryDir dir;
    Bundle::setBundlePath(dir.filePath("Kivo-Video.app"));
    const QString w = dir.filePath("WorkingFolderForCamera");
    touch(w + "/20101104/.scratch");
    touch(w + "/20101104/young.mov");
    const auto tasks = removeOldItemsFromCameraWorkingFolders();
    // Reset right after the call, so that a failing assertion below cannot leave the bundle path
    // pointing at a deleted folder.
    Bundle::setBundlePath({});
    ASSERT_EQ(tasks.size(), 3u);
    for (const auto& task : tasks)
        ASSERT_TRUE(task && task->waitUntilExit(30000));
    // The expected lists use whichever time test the local find supports, matching what
    // runnableFindArguments produces.
    const QString born = ZOVREK_Task::findSupportsBirthTime() ? "-newerBt" : "-newermt";
    using L = QStringList;
    EXPECT_EQ(
        tasks[0]->arguments(),
        (L{"-H",    w,     "-type",  "f",     "-and", "-not",      born, "1 day ago", "-and", "(",  "-iname",
           "*.mov", "-or", "-iname", "*.mp4", ")",    "-mindepth", "1",  "-exec",     "rm",   "{}", "+"}));
    EXPECT_EQ(tasks[1]->arguments(), (L{"-H", w, "-type", "f", "-and", "-not", born, "0 days ago", "-iname",
                                        ".*", "-mindepth", "1", "-exec", "rm", "{}", "+"}));
    EXPECT_EQ(tasks[2]->arguments(), (L{"-H", w, "-type", "d", "-and", "-not", born, "1 day ago", "-mindepth",
                                        "1", "-exec", "rmdir", "{}", "+"}));
    // The hidden file goes even though it is young. The young movie stays, and so does its folder,
    // which is both young and not empty.
    EXPECT_FALSE(QFileInfo::exists(w + "/20101104/.scratch"));
    EXPECT_TRUE(QFileInfo::exists(w + "/20101104/young.mov"));
    EXPECT_TRUE(QFileInfo(w + "/20101104").isDir());
}

// The handler receives the finished task. The test reads its results through atomics and polls for
// them, since the handler may arrive after waitUntilExit returns.
TEST(LaunchTool, HandlerSeesStatusAndMissingTool) {
    std::atomic<int> status{-99};
    auto task = ZOVREK_Task::launchToolAtPath("/bin/sh", {"-c", "exit 3"},
                                              [&](const ZOVREK_Task& t) { status = t.terminationStatus(); });
    EXPECT_GT(task->processIdentifier(), 0);
    ASSERT_TRUE(task->waitUntilExit(30000));
    EXPECT_TRUE(kivotest::waitUntil([&] { return status == 3; }));

    std::atomic<bool> called{false};
    task = ZOVREK_Task::launchToolAtPath("/no/such/tool", {}, [&](const ZOVREK_Task&) { called = true; });
    // A tool that cannot start has pid 0 and status -1, and its handler is still called.
    EXPECT_EQ(task->processIdentifier(), 0);
    ASSERT_TRUE(task->waitUntilExit(30000));
    EXPECT_EQ(task->terminationStatus(), -1);
    EXPECT_TRUE(kivotest::waitUntil([&] { return called.load(); }));
}

#include "ScriptsTest.moc"
