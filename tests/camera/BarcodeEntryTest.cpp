/*
 * Feeds the barcode buffer keystrokes as AddStringToBuffer notifications, with pauses between
 * them, and records every NewCustomerId it posts. The tests expect return to complete an id, a
 * long pause to drop earlier characters, escape to clear, blanks to be skipped, and the controller
 * to keep the most recent distinct id.
 */
#include "camera/BarcodeEntryController.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
class BarcodeEntryTest : public ::testing::Test {
protected:
    BarcodeEntryTest() {
        services.center = &center;
        // The controller is built after services.center is set, so it listens on this test's
        // centre.
        buffer = std::make_unique<BarcodeEntryController>(services);
        center.addObserver(&owner, "NewCustomerId", [this](const Notification& n) {
            ids << n.object.toMap().value("newBarcode").toString();
        });
    }
    // Each step: the text typed, then the pause in milliseconds before the next key.
    void type(const QList<QPair<QString, int>>& keys) {
        for (const auto& [text, pauseMs] : keys) {
            center.post("AddStringToBuffer", QVariantMap{{"newString", text}});
            if (pauseMs > 0)
                QTest::qWait(pauseMs);
        }
    }
    NotificationCenter center;
    Services services;
    QObject owner;
    std::unique_ptr<BarcodeEntryController> buffer;
    QStringList ids;
};
} // namespace

TEST_F(BarcodeEntryTest, ReturnCompletesAnIdTypedQuicklyEnough) {
    // Character 13 is carriage return and 27 is escape.
    const QString ret = QString(QChar(13)), esc = QString(QChar(27));
    struct Case {
        const char* name;
        QList<QPair<QString, int>> keys;
        QStringList expected;
    };
    // A 600 ms pause before 3 leaves only 3, while the 50 ms pauses of the first row keep all
    // three digits.
    const Case cases[] = {
        {"fast digits", {{"1", 50}, {"2", 50}, {"3", 50}, {ret, 0}}, {"123"}},
        {"a pause loses what came before", {{"1", 50}, {"2", 600}, {"3", 50}, {ret, 0}}, {"3"}},
        {"return alone", {{ret, 0}}, {""}},
        {"escape starts over", {{"1", 20}, {"2", 20}, {esc, 20}, {"4", 20}, {"5", 20}, {ret, 0}}, {"45"}},
        {"blanks are dropped", {{" ", 20}, {"7", 20}, {"\t", 20}, {"8", 20}, {ret, 0}}, {"78"}},
        {"two ids", {{"9", 20}, {ret, 20}, {"1", 20}, {"0", 20}, {ret, 0}}, {"9", "10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ids.clear();
        // Clears whatever the previous row left in the buffer.
        buffer->cancelOperation();
        type(c.keys);
        EXPECT_EQ(ids, c.expected);
        // The buffer is empty again after each return.
        EXPECT_EQ(buffer->buffer(), "");
    }
}

TEST_F(BarcodeEntryTest, RemembersTheLastDistinctIdIgnoringCaseAndBlanks) {
    // Blank ids are skipped and the others trimmed, so CD3 is current; ab12 then replaces it with
    // its own letter case.
    for (const char* id : {"AB12", "  ", "ab12", " CD3 \n"})
        center.post("NewCustomerId", QVariantMap{{"newBarcode", id}});
    EXPECT_EQ(buffer->currentBarcode(), "CD3");
    center.post("NewCustomerId", QVariantMap{{"newBarcode", "ab12"}});
    EXPECT_EQ(buffer->currentBarcode(), "ab12");
}
