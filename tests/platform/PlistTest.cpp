/*
 * Tests Plist::parse and Plist::toXml: a round trip of every value type, refusal of inputs that
 * are no property list, and refusal of inputs built to crash or exhaust the reader, such as deep
 * nesting, hidden end tags, binary loops, shared-object blowups and embedded NULs. Inputs right at
 * Plist::kMaxDepth must still be read. The helpers in the anonymous namespace build XML lists and
 * small binary lists byte by byte, so each case controls its exact encoding.
 */
#include "platform/Plist.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <vector>

TEST(Plist, RoundTripsEveryTypeNested) {
    // Text that needs XML escaping, bytes including 0x00 and 0xff, a UTC date, and a value above
    // 32 bits, nested inside a list of mixed members.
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
    // Empty input, plain text, an unclosed dict and an HTML page.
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
    // Appends the three eight-byte trailer fields, high byte first.
    for (quint64 field : {1ull, 0ull, 12ull})
        for (int shift = 56; shift >= 0; shift -= 8)
            binary += char((field >> shift) & 0xff);
    const auto value = Plist::parse(binary);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toString(), "a");
}

namespace {
QByteArray xmlList(const QByteArray& body) {
    // Wraps a body in the XML declaration, DOCTYPE and plist element that a full list carries.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
           "1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">" +
           body + "</plist>";
}

// `levels` arrays, one inside the other, the innermost holding a string.
QByteArray nestedArrays(int levels) {
    return xmlList(QByteArray("<array>").repeated(levels) + "<string>x</string>" +
                   QByteArray("</array>").repeated(levels));
}

// A binary list whose object i is an array of the objects children[i] (an object without children
// is the value true), with two-byte references and offsets.
QByteArray binaryList(const std::vector<std::vector<int>>& children) {
    QByteArray out = "bplist00";
    // Appends the low size bytes of value, high byte first: put(0x0102, 2) appends 01 02.
    auto put = [&out](quint64 value, int size) {
        for (int i = size - 1; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    std::vector<int> offsets;
    for (const auto& members : children) {
        // The offset is recorded before the object's first byte, which is where the offset table
        // must point.
        offsets.push_back(int(out.size()));
        if (members.empty()) {
            out += char(0x09);
            continue;
        }
        // Fewer than 15 members fit in the marker's low four bits. Fifteen or more use 0xAF, then
        // 0x11 and a two-byte count.
        if (members.size() < 15) {
            out += char(0xA0 | members.size());
        } else {
            out += char(0xAF);
            out += char(0x11);
            put(members.size(), 2);
        }
        // References are object indices, so any index can be written, including ones that loop or
        // fall out of range.
        for (int member : members)
            put(quint64(member), 2);
    }
    // The offset table starts right after the last object, and the trailer points at that
    // position.
    const int tableAt = int(out.size());
    // Offsets take two bytes, so every object must start below 65536; chain(20000) uses about
    // 60,000 bytes and still fits.
    for (int offset : offsets)
        put(quint64(offset), 2);
    // The trailer: six padding bytes, offset and reference sizes of 2, then the object count, top
    // object 0 and the table position, eight bytes each.
    out += QByteArray(6, '\0');
    out += char(2);
    out += char(2);
    put(children.size(), 8);
    put(0, 8);
    put(quint64(tableAt), 8);
    return out;
}

// A binary list whose one object is given as its bytes, with one-byte references and offsets.
QByteArray binaryString(const QByteArray& object) {
    // The object sits directly after the eight-byte header, so the one-byte offset table holds 8
    // and begins at 8 + object.size().
    QByteArray out = "bplist00" + object;
    out += char(8);
    out += QByteArray(6, '\0') + "\x01\x01";
    for (const quint64 value : {quint64(1), quint64(0), quint64(8 + object.size())})
        for (int i = 7; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// Object 0 holds 1, which holds 2, ...: `levels` arrays down to a plain value.
std::vector<std::vector<int>> chain(int levels) {
    // levels + 1 objects: chain(2) gives {{1}, {2}, {}}, where the last object is the plain value
    // true.
    std::vector<std::vector<int>> children(levels + 1);
    for (int i = 0; i < levels; ++i)
        children[i] = {i + 1};
    return children;
}
} // namespace

// libplist recurses on nesting and aborts on a NUL inside a string: such lists must be refused
// before it reads them, whatever hides the end tags from a simple count.
TEST(Plist, RefusesWhatWouldBringDownTheReader) {
    // Far deeper than any list that should be accepted, so each case would overflow the reader if
    // it got through.
    const int deep = 20000;
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"plain xml", nestedArrays(deep)},
        {"end tags in comments", xmlList(QByteArray("<array><!-- </array> -->").repeated(deep) +
                                         QByteArray("</array>").repeated(deep))},
        {"end tags in CDATA",
         xmlList(QByteArray("<array><string><![CDATA[</array>]]></string>").repeated(deep) +
                 QByteArray("</array>").repeated(deep))},
        {"end tags in processing instructions",
         xmlList(QByteArray("<array><?note </array>?>").repeated(deep) +
                 QByteArray("</array>").repeated(deep))},
        {"end tags in a quoted attribute", xmlList(QByteArray("<array a=\"</array>\">").repeated(deep))},
        {"just over the limit, xml", nestedArrays(Plist::kMaxDepth + 1)},
        {"binary chain", binaryList(chain(deep))},
        {"just over the limit, binary", binaryList(chain(Plist::kMaxDepth + 1))},
        {"binary loop", binaryList({{1}, {0}})},
        {"binary self reference", binaryList({{0}})},
        // 20 levels, each using the next one twice: two million values once spelled out.
        {"binary shared objects",
         [] {
             std::vector<std::vector<int>> children(21);
             for (int i = 0; i < 20; ++i)
                 children[i] = {i + 1, i + 1};
             return binaryList(children);
         }()},
        {"binary reference out of range", binaryList({{5}})},
        {"binary trailer only", QByteArray("bplist00") + QByteArray(32, '\0')},
        {"binary cut short", binaryList(chain(3)).chopped(40)},
        {"NUL in an xml string", xmlList(QByteArray("<dict><key>a</key><string>x\0y</string></dict>", 44))},
        {"NUL in a binary string", binaryString(QByteArray("\x53x\0y", 4))},
        {"NUL in a binary UTF-16 string", binaryString(QByteArray("\x62\0x\0\0", 5))},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Plist::parse(c.bytes).has_value()) << c.label;
}

TEST(Plist, ReadsListsUpToTheLimitAndWhatReadersSkip) {
    // Exactly kMaxDepth is accepted, while kMaxDepth + 1 above is refused; together the two cases
    // pin the limit.
    EXPECT_TRUE(Plist::parse(nestedArrays(Plist::kMaxDepth)).has_value());
    const auto binary = Plist::parse(binaryList(chain(Plist::kMaxDepth)));
    ASSERT_TRUE(binary.has_value());
    EXPECT_EQ(binary->typeId(), QMetaType::QVariantList);
    // Shared objects are read at every place that uses them.
    const auto shared = Plist::parse(binaryList({{1, 1, 2}, {2, 2}, {}}));
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shared->toList().size(), 3);
    EXPECT_EQ(shared->toList().first(), QVariant(QVariantList{true, true}));

    // Strings without a NUL, stored with one-byte and two-byte characters, come back whole.
    EXPECT_EQ(Plist::parse(binaryString("\x53xyz")), QVariant("xyz"));
    EXPECT_EQ(Plist::parse(binaryString(QByteArray("\x62\0x\0y", 5))), QVariant("xy"));

    // Comments, processing instructions and CDATA are not structure; CDATA text becomes the
    // string's value.
    const auto skipped = Plist::parse(xmlList(
        "<!-- <dict><array> --><dict><?note <array>?><key>a</key><string><![CDATA[<array><dict>]]></string>"
        "<key>b</key><array/></dict>"));
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->toMap(), (QVariantMap{{"a", "<array><dict>"}, {"b", QVariantList{}}}));
}

TEST(Plist, ValuesThatCannotBeStoredGiveNoXml) {
    // An object pointer, and a list holding an invalid QVariant, both give empty output rather
    // than partial XML.
    EXPECT_TRUE(Plist::toXml(QVariant::fromValue(static_cast<QObject*>(nullptr))).isEmpty());
    EXPECT_TRUE(Plist::toXml(QVariantMap{{"k", QVariantList{QVariant()}}}).isEmpty());
}
