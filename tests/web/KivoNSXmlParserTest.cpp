/*
 * Checks how the web answer parser turns XML into mDictionary, first with a table of documents
 * that gives whether parse() succeeds and the map expected, then with the nesting limit, comment
 * logging and the refusal of HTML. In every case parse() and parserError() must agree: an error
 * text exactly when parsing fails.
 */
#include "web/KivoNSXmlParser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// expected is nullopt where mDictionary must stay unset, as for failures and for a document with
// no known container.
struct ParserCase {
    const char* label;
    QByteArray document;
    bool parses;
    std::optional<QVariantMap> expected;
};

// gtest prints a parameter through this, so a failure names the label instead of the document
// bytes.
void PrintTo(const ParserCase& c, std::ostream* os) {
    *os << c.label;
}

class KivoNSXmlParserTest : public ::testing::TestWithParam<ParserCase> {};

TEST_P(KivoNSXmlParserTest, ReadsTheAnswer) {
    const ParserCase& c = GetParam();
    KivoNSXmlParser parser(c.document);
    EXPECT_EQ(parser.parse(), c.parses) << parser.parserError().toStdString();
    EXPECT_EQ(parser.parserError().isEmpty(), c.parses);
    // The optional is compared whole, so an empty dictionary ("empty leaf") and none at all ("no
    // container") differ.
    EXPECT_EQ(parser.mDictionary, c.expected);
}

QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) {
    return QVariantMap(entries);
}

// nested(depth) puts depth result elements inside response, depth + 1 levels in all.
QByteArray nested(int depth) {
    return "<response>" + QByteArray("<result>").repeated(depth) + QByteArray("</result>").repeated(depth) +
           "</response>";
}

// The cases show the mapping: leaves become strings, children of ids and each image become lists
// even with one item, attributes join the text under "value", an empty leaf is left out, and a
// repeated leaf keeps the last. An outer response is unwrapped while other containers stay. The
// two documents declaring entities must fail, as must malformed XML, HTML and nesting past the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, KivoNSXmlParserTest,
    ::testing::Values(
        ParserCase{"status and message", "<response><status>ok</status><message>Done</message></response>",
                   true, map({{"status", "ok"}, {"message", "Done"}})},
        ParserCase{"ids", "<response><ids><id>1</id><id>2</id></ids></response>", true,
                   map({{"ids", QVariantList{"1", "2"}}})},
        ParserCase{"repeated images", "<response><image name='a'/><image name='b'/></response>", true,
                   map({{"image", QVariantList{map({{"name", "a"}}), map({{"name", "b"}})}}})},
        ParserCase{"single image", "<response><image name='a'/></response>", true,
                   map({{"image", QVariantList{map({{"name", "a"}})}}})},
        ParserCase{"attributes and value", "<response><result code='7'>fine</result></response>", true,
                   map({{"result", map({{"code", "7"}, {"value", "fine"}})}})},
        ParserCase{"empty leaf", "<response><status></status></response>", true, QVariantMap()},
        ParserCase{"repeated leaf", "<response><status>a</status><status>b</status></response>", true,
                   map({{"status", "b"}})},
        ParserCase{"html", "<html><body>Error</body></html>", false, std::nullopt},
        ParserCase{"no container", "<printstation><name>x</name></printstation>", true, std::nullopt},
        ParserCase{"outer container other than response", "<result><status>ok</status></result>", true,
                   map({{"result", map({{"status", "ok"}})}})},
        // Containers are found in any letter case, but only "response" itself is unwrapped.
        ParserCase{"names kept as written", "<Response><Status> ok \n</Status><KEY Id='1'/></Response>", true,
                   map({{"Response", map({{"Status", "ok"}, {"KEY", map({{"Id", "1"}})}})}})},
        ParserCase{"text around entities is joined",
                   "<response><message>Smith &amp; Sons</message></response>", true,
                   map({{"message", "Smith & Sons"}})},
        ParserCase{"groupcodes inside a dictionary",
                   "<response><subdictionary><groupcodes><c>x</c></groupcodes></subdictionary></response>",
                   true, map({{"subdictionary", map({{"groupcodes", QVariantList{"x"}}})}})},
        ParserCase{"comment", "<response><!-- note --><status>ok</status></response>", true,
                   map({{"status", "ok"}})},
        ParserCase{"malformed", "<response><status>ok</response>", false, std::nullopt},
        ParserCase{"not xml", "Internal Server Error", false, std::nullopt},
        ParserCase{"empty", "", false, std::nullopt},
        ParserCase{"external entity",
                   "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
                   "<response><status>&x;</status></response>",
                   false, std::nullopt},
        ParserCase{"entity expansion",
                   "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
                   "<response><status>&b;&b;&b;</status></response>",
                   false, std::nullopt},
        ParserCase{"too deep nesting", nested(100000), false, std::nullopt}),
    [](const auto& param) {
        // Test names allow only letters, digits and '_', hence the spaces replaced.
        QString name = QString::fromLatin1(param.param.label);
        name.replace(' ', '_');
        return name.toStdString();
    });

TEST(KivoNSXmlParser, AcceptsNestingUpToTheLimit) {
    // kMaxDepth - 2 result levels under response make kMaxDepth - 1 levels, one below the limit.
    KivoNSXmlParser parser(nested(KivoNSXmlParser::kMaxDepth - 2));
    EXPECT_TRUE(parser.parse()) << parser.parserError().toStdString();
    EXPECT_TRUE(parser.mDictionary->contains("result"));
}

TEST(KivoNSXmlParser, LogsCommentsAndRefusesHtml) {
    kivotest::LogCapture log;
    KivoNSXmlParser commented("<response><!--hello there--></response>");
    EXPECT_TRUE(commented.parse());
    // The comment text is logged as its own line between two lines of 42 '='.
    const QString rule(42, '=');
    const qsizetype at = log.lines.indexOf("hello there");
    // Greater than 0, so a line before it exists to compare.
    ASSERT_GT(at, 0);
    EXPECT_EQ(log.lines.value(at - 1), rule);
    EXPECT_EQ(log.lines.value(at + 1), rule);

    KivoNSXmlParser html("<HTML><body><response><status>ok</status></response></body></HTML>");
    // An HTML root is refused even with a response inside; the refusal is logged and mDictionary
    // stays unset.
    EXPECT_FALSE(html.parse());
    EXPECT_TRUE(log.contains("2011-09-16 This Parser NOT DESIGNED to parse HTML doc...."));
    EXPECT_FALSE(html.mDictionary);
}
} // namespace
