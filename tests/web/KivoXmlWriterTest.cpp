/*
 * Tests KivoXmlWriter, which turns a nested QVariantMap into indented XML held in mString,
 * starting with a fixed declaration line. Parameterized cases cover element shapes, unnamed array
 * items, dropped names, text and attribute escaping, and the root-only forms. Other tests check
 * that the writer refuses empty input and that text shaped like markup reads back unchanged
 * through KivoNSXmlParser. They also check the inspection copy written to the log folder.
 */
#include "web/KivoXmlWriter.h"
#include "tests/support/TestSupport.h"
#include "tests/web/WebTestSupport.h"
#include "web/KivoNSXmlParser.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// Every document starts with this line, even when no root name is given; that case expects only
// this line.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n");

struct WriterCase {
    const char* label;
    QVariantMap info;
    bool withAttributes; // doStartConversion3 instead of doStartConversion2
    QString expected;    // the document after the declaration line
};

void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.label;
}

class KivoXmlWriterTest : public ::testing::TestWithParam<WriterCase> {
protected:
    // The writer saves a copy into the log folder, so each test gets a temporary one.
    webtest::TempLogFolder logs;
};

TEST_P(KivoXmlWriterTest, WritesTheDocument) {
    const WriterCase& c = GetParam();
    KivoXmlWriter writer;
    // Items of a userdata array become user elements; arrays not named here get item0, item1 and
    // so on.
    writer.mLookupArrayName = {{"userdata", "user"}};
    EXPECT_TRUE(c.withAttributes ? writer.doStartConversion3(c.info) : writer.doStartConversion2(c.info));
    EXPECT_EQ(writer.mString, kDecl + c.expected);
    // Each nested element unwinds its indentation, so the count returns to zero.
    EXPECT_EQ(writer._indentCount, 0);
}

QVariantMap conversion(const QString& root, const QVariantMap& dictionary, const QVariantMap& extra = {}) {
    QVariantMap i = extra;
    i.insert("mainXmlKeyName", root);
    i.insert("dictionary", dictionary);
    return i;
}

// Names with spaces, angle brackets or a leading digit are dropped, and the other keys stay in key
// order. Attribute values escape quotes, apostrophes and angle brackets. An empty attribute map
// still leaves a space after the root name.
INSTANTIATE_TEST_SUITE_P(
    Cases, KivoXmlWriterTest,
    ::testing::Values(
        WriterCase{"example",
                   conversion("printstation", {{"customerId", "123"},
                                               {"userdata", QVariantList{QVariantMap{{"email", "a"}}}}}),
                   false,
                   "<printstation>\n\t<customerId>123</"
                   "customerId>\n\t<userdata>\n\t\t<user>\n\t\t\t<email>a</email>\n"
                   "\t\t</user>\n\t</userdata>\n</printstation>\n"},
        // A number has no element form: only its indentation is left before the next line.
        WriterCase{"number", conversion("r", {{"a", 5}, {"b", "x"}}), false, "<r>\n\t\t<b>x</b>\n</r>\n"},
        WriterCase{"empty array", conversion("r", {{"a", QVariantList{}}, {"b", "x"}}), false,
                   "<r>\n\t\t<b>x</b>\n</r>\n"},
        WriterCase{"unnamed items", conversion("r", {{"things", QStringList{"a", "b", "c"}}}), false,
                   "<r>\n\t<things>\n\t\t<item0>a</item0>\n\t\t<item1>b</item1>\n\t\t<item2>c</item2>\n\t</"
                   "things>\n</r>\n"},
        WriterCase{"nested dictionary", conversion("r", {{"d", QVariantMap{{"k", "v"}}}}), false,
                   "<r>\n\t<d>\n\t\t<k>v</k>\n\t</d>\n</r>\n"},
        WriterCase{"unsafe names left out",
                   conversion("r", {{"a b", "1"}, {"x><y", "2"}, {"1st", "3"}, {"ok", "4"}}), false,
                   "<r>\n\t<ok>4</ok>\n</r>\n"},
        WriterCase{"escaped text", conversion("r", {{"name", "Smith & Sons <b>\"x\"</b>"}}), false,
                   "<r>\n\t<name>Smith &amp; Sons &lt;b&gt;\"x\"&lt;/b&gt;</name>\n</r>\n"},
        WriterCase{"attributes",
                   conversion("printstation", {{"a", "1"}}, {{"attributes", QVariantMap{{"version", 2}}}}),
                   true, "<printstation version=\"2\">\n\t<a>1</a>\n</printstation>\n"},
        WriterCase{"escaped attributes",
                   conversion("r", {}, {{"attributes", QVariantMap{{"a", "x\" b=\"<y>'"}, {"c", "d"}}}}),
                   true, "<r a=\"x&quot; b=&quot;&lt;y&gt;&apos;\" c=\"d\">\n</r>\n"},
        WriterCase{"empty attribute list", conversion("r", {}, {{"attributes", QVariantMap{}}}), true,
                   "<r >\n</r>\n"},
        WriterCase{"no attributes", conversion("r", {{"a", "1"}}), true, "<r>\n\t<a>1</a>\n</r>\n"},
        WriterCase{"no root name", QVariantMap{{"dictionary", QVariantMap{{"a", "1"}}}}, true, ""}),
    [](const auto& param) {
        QString name = QString::fromLatin1(param.param.label);
        name.replace(' ', '_');
        return name.toStdString();
    });

TEST(KivoXmlWriter, RefusesConversionWithoutContent) {
    webtest::TempLogFolder logs;
    kivotest::LogCapture log;
    KivoXmlWriter writer;
    // A root name with no dictionary is refused.
    EXPECT_FALSE(writer.convertDictionaryToXml3({{"mainXmlKeyName", "r"}}));
    EXPECT_TRUE(log.contains("NO keys Passed..."));
    // A null object is refused, and mString stays empty, without even the declaration.
    EXPECT_FALSE(writer.processEachObject(QVariant(), "x"));
    EXPECT_TRUE(log.contains("obj is NIL ???"));
    EXPECT_TRUE(writer.mString.isEmpty());
}

// Customer data that looks like markup stays text: reading the document back gives it unchanged.
TEST(KivoXmlWriter, CustomerDataCannotAddElements) {
    webtest::TempLogFolder logs;
    const QString hostile = "ok</status><message>injected</message><status>x & y";
    KivoXmlWriter writer;
    writer.doStartConversion2(conversion("response", {{"status", hostile}}));
    KivoNSXmlParser parser(writer.mString.toUtf8());
    // The document must parse before its contents can be compared.
    ASSERT_TRUE(parser.parse()) << parser.parserError().toStdString();
    EXPECT_EQ(*parser.mDictionary, (QVariantMap{{"status", hostile}}));
}

TEST(KivoXmlWriter, InspectionCopyIsPrivateToTheUser) {
    webtest::TempLogFolder logs;
    KivoXmlWriter writer;
    writer.doStartConversion2(conversion("r", {{"password", "secret"}}));
    QFile copy(logs.logsFolder() + "/xmlFile.xml");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy in xmlFile.xml matches mString encoded as UTF-8, and only its owner may read it.
    EXPECT_EQ(copy.readAll(), writer.mString.toUtf8());
    EXPECT_EQ(webtest::fileMode(copy.fileName()), 0600);
}
} // namespace
