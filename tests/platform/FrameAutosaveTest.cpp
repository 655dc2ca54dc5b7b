/*
 * Tests FrameAutosave, which keeps a widget's geometry in a Defaults key made of "WindowFrame "
 * and the autosave name, stored as the text "x y width height". One test moves a shown window and
 * reopens a new widget under the same name. The other writes saved values directly and checks
 * which ones are fitted to the primary screen's available area and which are ignored, leaving the
 * geometry set beforehand.
 */
#include "platform/FrameAutosave.h"
#include "platform/Defaults.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

TEST(FrameAutosave, AMovedWindowComesBackWhereItWasLeft) {
    kivotest::TempDefaults defaults;
    {
        QWidget window;
        FrameAutosave::setFrameAutosaveName(&window, "CameraStationWindow", defaults.defaults.get());
        window.show();
        window.setGeometry(120, 90, 320, 240);
        // The frame is saved some time after the geometry changes, so the test polls the store
        // until the text appears.
        ASSERT_TRUE(kivotest::waitUntil(
            [&] { return defaults->stringForKey("WindowFrame CameraStationWindow") == "120 90 320 240"; }));
    }
    QWidget next;
    FrameAutosave::setFrameAutosaveName(&next, "CameraStationWindow", defaults.defaults.get());
    // Naming the widget is enough to apply the saved frame; the new widget is never shown.
    EXPECT_EQ(next.geometry(), QRect(120, 90, 320, 240));
}

TEST(FrameAutosave, ASavedFrameIsFittedToTheScreenOrLeftAlone) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect untouched(7, 7, 77, 77);
    struct Case {
        QVariant saved;
        QRect expected;
    };
    // A frame that sticks out is moved back onto the screen: x = right - 50 with width 200 becomes
    // right - 199, so the frame's right edge (x + 199) meets screen.right(). A frame larger than
    // the screen is cut to the whole available area. A zero width, missing numbers, non-numbers or
    // a non-string all leave the widget alone.
    const Case cases[] = {
        {"40 30 200 100", QRect(40, 30, 200, 100)},
        {QStringLiteral("%1 10 200 100").arg(screen.right() - 50), QRect(screen.right() - 199, 10, 200, 100)},
        {"10 10 99999 99999", QRect(screen.topLeft(), screen.size())},
        {QStringLiteral("%1 10 200 100").arg(screen.right() + 5000), untouched}, // a screen that has gone
        {"10 10 0 100", untouched},
        {"10 10 200", untouched},
        {"ten 10 200 100", untouched},
        {42, untouched},
    };
    for (const Case& c : cases) {
        kivotest::TempDefaults defaults;
        defaults->setObject(c.saved, "WindowFrame SalesStationWindow");
        QWidget window;
        // A known starting geometry, so any case that is ignored can be recognized.
        window.setGeometry(untouched);
        FrameAutosave::setFrameAutosaveName(&window, "SalesStationWindow", defaults.defaults.get());
        EXPECT_EQ(window.geometry(), c.expected) << c.saved.toString().toStdString();
    }
}
