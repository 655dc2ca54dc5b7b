/*
 * Checks the application's key filter: which key presses borderless windows swallow, which are
 * forwarded to the barcode buffer as AddStringToBuffer notifications, and which open a panel. Most
 * tests call the static filterKeyPress directly with a private notification centre and record
 * every notification posted; the last sends a real key through the application, which uses the
 * default centre.
 */
#include "app/KIVOApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowClasses.h"
#include "tests/support/TestSupport.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// The key filter lives in the application object: these tests run inside the program's own.
QApplication* kivoTestCreateApplication(int& argc, char** argv) {
    return new KIVOApplication(argc, argv);
}

namespace {
struct Posted {
    QString name;
    QVariant object;
};

class KeyFilterTest : public ::testing::Test {
protected:
    KeyFilterTest() {
        // The test expects an empty name to catch every notification, so everything the filter
        // posts is recorded.
        center.addObserver(&owner, "", [this](const Notification& n) {
            posted.push_back({n.name, n.object});
        });
    }
    template <class W> void show(W& window) {
        window.resize(200, 100);
        window.show();
        // Waiting for exposure gives the window a native handle, which press() hands to the
        // filter.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    bool press(QWidget& window, int key, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        // Returns whether the filter consumed the event.
        return KIVOApplication::filterKeyPress(window.windowHandle(), &event, center);
    }
    NotificationCenter center;
    QObject owner;
    std::vector<Posted> posted;
};
} // namespace

TEST_F(KeyFilterTest, BorderlessWindowsSeeNoPlainTypingOnlyTheBufferDoes) {
    borderlessWindow window;
    show(window);
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        bool consumed;
        QString notification; // "" : nothing posted
        QString newString;
    };
    // Plain digits, shifted letters and return go to the buffer and are swallowed; space and arrow
    // keys are swallowed with nothing posted. Control-1 posts KivoOpenPanel and lets the key
    // through; other control, Alt and Meta keys pass untouched.
    const Case cases[] = {
        {Qt::Key_4, Qt::NoModifier, "4", true, "AddStringToBuffer", "4"},
        {Qt::Key_A, Qt::ShiftModifier, "A", true, "AddStringToBuffer", "A"},
        {Qt::Key_Return, Qt::NoModifier, "\r", true, "AddStringToBuffer", "\r"},
        {Qt::Key_Space, Qt::NoModifier, " ", true, "", ""},
        {Qt::Key_Left, Qt::NoModifier, "", true, "", ""},
        {Qt::Key_1, Qt::ControlModifier, "1", false, "KivoOpenPanel", ""},
        {Qt::Key_T, Qt::ControlModifier, "\x14", false, "", ""},
        {Qt::Key_Q, Qt::AltModifier, "q", false, "", ""},
        {Qt::Key_1, Qt::MetaModifier, "1", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("key %1 mods %2").arg(c.key).arg(int(c.mods)).toStdString());
        posted.clear();
        EXPECT_EQ(press(window, c.key, c.mods, c.text), c.consumed);
        if (c.notification.isEmpty()) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].name, c.notification);
        if (c.notification == "AddStringToBuffer") {
            const QVariantMap object = posted[0].object.toMap();
            EXPECT_EQ(object["newString"].toString(), c.newString);
            EXPECT_TRUE(object["date"].toDateTime().isValid());
            EXPECT_TRUE(object.contains("NSEvent"));
        } else {
            // Notifications other than the buffer's carry the window itself as their object.
            EXPECT_EQ(posted[0].object.value<QObject*>(), &window);
        }
    }
}

TEST_F(KeyFilterTest, OrdinaryWindowsGetTheirTypingAndTheBufferSeesItToo) {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    show(window);
    // An ordinary window keeps the key, but the buffer still hears it.
    EXPECT_FALSE(press(window, Qt::Key_4, Qt::NoModifier, "4"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "AddStringToBuffer");
}

TEST_F(KeyFilterTest, TheApplicationFiltersARealKeyPressOnce) {
    borderlessWindow window;
    auto* edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    show(window);
    window.activateWindow();
    edit->setFocus();
    int buffered = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, "AddStringToBuffer",
                                                    [&](const Notification&) { ++buffered; });
    // A real key goes through the application's filter exactly once: one buffer notification, and
    // the line edit stays empty.
    QTest::keyClick(window.windowHandle(), Qt::Key_4);
    EXPECT_EQ(buffered, 1);
    EXPECT_EQ(edit->text(), ""); // consumed before it reached the control
}
