#include "platform/Plist.h"

#include <QDateTime>
#include <gtest/gtest.h>

TEST(Plist, RoundTripsEveryTypeNested) {
    const QVariantMap value{
        {"bool", true},
        {"int", qlonglong(-42)},
        {"big", qlonglong(1) << 40},
        {"real", 2.5},
        {"text", QString::fromUtf8("Zoë & <friends>")},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"date", QDateTime(QDate(2010, 11, 4), QTime(15, 30, 12), Qt::UTC)},
        {"list", QVariantList{QString("a"), QVariantMap{{"x", qlonglong(1)}}, QVariantList{}}},
    };
    const QByteArray xml = Plist::toXml(value);
    ASSERT_FALSE(xml.isEmpty());
    const auto back = Plist::parse(xml);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toMap(), value);
}

TEST(Plist, RefusesWhatIsNotAPropertyList) {
    for (const QByteArray& bad : {QByteArray(), QByteArray("hello"), QByteArray("<plist><dict><key>a</key>"),
                                  QByteArray("<html><body>404</body></html>")})
        EXPECT_FALSE(Plist::parse(bad).has_value()) << bad.constData();
}

TEST(Plist, ABinaryStringHoldingANulIsReadUpToIt) {
    // bplist00, one ASCII string object of three bytes "a\0b", its offset, the trailer.
    QByteArray binary("bplist00\x53"
                      "a\0b"
                      "\x08",
                      13);
    binary += QByteArray(6, '\0') + QByteArray("\x01\x01", 2);
    for (quint64 field : {1ull, 0ull, 12ull})
        for (int shift = 56; shift >= 0; shift -= 8)
            binary += char((field >> shift) & 0xff);
    const auto value = Plist::parse(binary);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toString(), "a");
}

TEST(Plist, RefusesDeepNesting) {
    QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 10000; ++i)
        xml += "<array>";
    for (int i = 0; i < 10000; ++i)
        xml += "</array>";
    xml += "</plist>";
    EXPECT_FALSE(Plist::parse(xml).has_value());
}

TEST(Plist, ValuesThatCannotBeStoredGiveNoXml) {
    EXPECT_TRUE(Plist::toXml(QVariant::fromValue(static_cast<QObject*>(nullptr))).isEmpty());
    EXPECT_TRUE(Plist::toXml(QVariantMap{{"k", QVariantList{QVariant()}}}).isEmpty());
}
