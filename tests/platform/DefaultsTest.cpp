/*
 * Tests the Defaults preferences store and its widget bindings, each test working on a
 * TempDefaults store or on a Defaults opened straight from a file path. The cases cover typed
 * reads and their fallbacks, registered values against user values, changes another Defaults
 * instance writes to the same file, files that cannot be read, and values that are no property
 * list. Several tests open a second Defaults on d->filePath() to see what actually reached the
 * disk, not just what the first instance holds in memory.
 */
#include "platform/Defaults.h"
#include "platform/DefaultsBindings.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using kivotest::TempDefaults;

TEST(Defaults, TypedReadsGiveTheEmptyValueForMissingKeysAndWrongTypes) {
    TempDefaults d;
    d->setObject(QString("text"), "s");
    d->setObject(qlonglong(7), "i");
    d->setObject(2.5, "f");
    d->setObject(true, "b");
    d->setObject(QVariantList{1, 2}, "a");

    // One row gives what each typed getter returns for one key, so a stored value is checked
    // against every reader at once.
    struct Case {
        const char* key;
        bool b;
        qlonglong i;
        double f;
        QString s;
        int arraySize;
    };
    // Numbers convert between each other but strings are not parsed: "f" holding 2.5 reads as
    // integer 2 and bool true, while "s" holding "text" reads as 0 and false, and the array "a"
    // gives the empty value everywhere except arrayForKey.
    const Case cases[] = {
        {"missing", false, 0, 0.0, "", 0}, {"s", false, 0, 0.0, "text", 0}, {"i", true, 7, 7.0, "", 0},
        {"f", true, 2, 2.5, "", 0},        {"b", true, 1, 1.0, "", 0},      {"a", false, 0, 0.0, "", 2},
    };
    for (const Case& c : cases) {
        // Names the key in any failure, since the same checks run for every row.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d->boolForKey(c.key), c.b);
        EXPECT_EQ(d->integerForKey(c.key), c.i);
        EXPECT_DOUBLE_EQ(d->floatForKey(c.key), c.f);
        EXPECT_EQ(d->stringForKey(c.key), c.s);
        EXPECT_EQ(d->arrayForKey(c.key).size(), c.arraySize);
    }
}

TEST(Defaults, UserValuesWinOverRegisteredOnesAndSurviveARestart) {
    TempDefaults d;
    // Registered values are fallbacks held in this process only; they are never written to the
    // file.
    d->registerDefaults({{"prefDailyDateFormat", "yyyyMMdd"}, {"prefStartupMode", 2}});
    EXPECT_EQ(d->stringForKey("prefDailyDateFormat"), "yyyyMMdd");
    d->setInteger(3, "prefStartupMode");
    // synchronize writes the user values to the file and returns whether that worked.
    ASSERT_TRUE(d->synchronize());

    // A fresh instance sees only what is in the file: the user's 3, but not the registered date
    // format.
    Defaults again(d->filePath());
    EXPECT_EQ(again.integerForKey("prefStartupMode"), 3);
    EXPECT_EQ(again.stringForKey("prefDailyDateFormat"), ""); // registration is per process
}

TEST(Defaults, SeesAChangeMadeByAnotherProcessAtTheNextRead) {
    TempDefaults d;
    d->setInteger(1, "prefStartupMode");
    // valueChanged carries the changed key as its first argument.
    QSignalSpy spy(d.defaults.get(), &Defaults::valueChanged);
    QThread::msleep(10);
    Defaults other(d->filePath());
    other.setInteger(2, "prefStartupMode");
    // No explicit reload happens: reading the key is enough for d to pick up the other instance's
    // write and emit valueChanged.
    EXPECT_EQ(d->integerForKey("prefStartupMode"), 2);
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.first().first().toString(), "prefStartupMode");
}

TEST(Defaults, AnUnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.plist");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a property list");
    }
    kivotest::LogCapture log;
    // Opening the store on a file that is no property list moves that file aside and starts empty
    // instead of failing.
    Defaults d(path);
    EXPECT_EQ(d.integerForKey("prefStartupMode"), 0);
    // The moved file keeps its name with an ".unreadable-" suffix, and exactly one such copy is
    // made.
    const QStringList aside = QDir(dir.path()).entryList({"prefs.plist.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The set-aside copy holds the original bytes unchanged.
    EXPECT_EQ(kept.readAll(), "this is not a property list");
    EXPECT_TRUE(log.contains("could not be read"));
    d.setInteger(1, "prefStartupMode");
    // Once the file is out of the way, the next write makes a new readable file at the original
    // path.
    EXPECT_EQ(Defaults(path).integerForKey("prefStartupMode"), 1);
}

// Another program rewrites the file in place (truncate, then write): a read in between must not
// cost the user their settings, and nothing may be written over the file while it is unreadable.
TEST(Defaults, AFileRewrittenInPlaceKeepsTheValuesMeanwhile) {
    TempDefaults d;
    d->setInteger(2, "prefStartupMode");
    d->setBool(true, "prefInterfaceWithKivo");
    QFile file(d->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    file.close();
    kivotest::LogCapture log;

    // Two half-written states are tried in turn: an empty file and the first half of the real
    // content.
    for (const QByteArray& partial : {QByteArray(), content.left(content.size() / 2)}) {
        SCOPED_TRACE(partial.size());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(partial);
        file.close();
        // Values that were already read stay in memory while the file cannot be parsed.
        EXPECT_EQ(d->integerForKey("prefStartupMode"), 2);
        EXPECT_TRUE(d->boolForKey("prefInterfaceWithKivo"));
        // A change meanwhile stays in memory; the file is left as the other program has it.
        d->setString("kept", "prefRenameStringKey");
        EXPECT_EQ(d->stringForKey("prefRenameStringKey"), "kept");
        // While the file is unreadable, synchronize refuses to write and reports false, so the
        // partial bytes stay exactly as written.
        EXPECT_FALSE(d->synchronize());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), partial);
        file.close();

        // Puts back the complete content, as the other program would once it finished writing.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_EQ(d->integerForKey("prefStartupMode"), 2);
        // Read well again: the change made meanwhile reaches the file.
        EXPECT_EQ(Defaults(d->filePath()).stringForKey("prefRenameStringKey"), "kept");
        // Removing the key that was added meanwhile brings the file back byte for byte to the
        // content written before.
        d->removeObjectForKey("prefRenameStringKey");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content);
        file.close();
    }
    // Unlike a file that is unreadable at startup, a file that goes bad later is never moved
    // aside.
    EXPECT_TRUE(QDir(d.dir.path()).entryList({"*.unreadable-*"}).isEmpty());
    // One log line for each of the two partial states.
    EXPECT_EQ(log.lines.filter("could not be read; keeping the values in memory").size(), 2);
}

// The bindings work in both directions: store changes update the widgets, and user edits update
// the store.
TEST(Defaults, BindingsFollowTheStoreAndWriteWhatTheUserTypes) {
    TempDefaults d;
    QLineEdit edit;
    QCheckBox box;
    DefaultsBindings::bindLineEdit(*d, &edit, "prefRenameStringKey");
    DefaultsBindings::bindCheckBox(*d, &box, "prefForSTB");
    d->setString("55", "prefRenameStringKey");
    d->setBool(true, "prefForSTB");
    EXPECT_EQ(edit.text(), "55");
    EXPECT_TRUE(box.isChecked());

    edit.selectAll();
    // The typed text replaces the selected "55", so the store ends up holding "77".
    QTest::keyClicks(&edit, "77");
    EXPECT_EQ(d->stringForKey("prefRenameStringKey"), "77");
    // Clicking the checked box unchecks it, and that writes false.
    box.click();
    EXPECT_FALSE(d->boolForKey("prefForSTB"));
}

TEST(Defaults, RefusesValuesThatAreNoPropertyList) {
    TempDefaults d;
    // A QObject pointer is no property-list type, so setObject stores nothing under "k".
    d->setObject(QVariant::fromValue(static_cast<QObject*>(nullptr)), "k");
    EXPECT_FALSE(d->objectForKey("k").isValid());
}
