#pragma once
// Reads an XML answer of the operator's web service into nested dictionaries and arrays.
//
// Which elements become containers is fixed by name sets: "ids" and "groupcodes" become arrays;
// "image", "response", "subdictionary", "subdictionary2", "key" and "result" become dictionaries
// (starting with the element's attributes). Every other element is a leaf whose trimmed text is
// stored under its name in the enclosing container. Text held directly by a container is stored
// under "value". Repeated "image" elements are gathered in an array. The result is the content of
// the "response" element, or {outer container: ...} for a document without one, or none.
//
// Hostile answers fail cleanly: HTML pages, document type declarations (and so every entity
// trick), and nesting deeper than kMaxDepth containers are refused with a parse error.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QXmlStreamReader>
#include <optional>
#include <vector>

class KivoNSXmlParser {
public:
    static constexpr int kMaxDepth = 256;

    explicit KivoNSXmlParser(const QByteArray& data);

    // True when the whole document was read; mDictionary then holds the result.
    bool parse();
    // The reason parsing failed; empty after a successful parse.
    QString parserError() const { return mError; }

    std::optional<QVariantMap> mDictionary;
    std::optional<QString> mCurrentStringValue;
    bool doVerbose = false;

    const QSet<QString> itemNeedsArray{QStringLiteral("ids"), QStringLiteral("groupcodes")};
    const QSet<QString> itemNeedsDictionary{QStringLiteral("image"),         QStringLiteral("response"),
                                            QStringLiteral("subdictionary"), QStringLiteral("subdictionary2"),
                                            QStringLiteral("key"),           QStringLiteral("result")};
    const QSet<QString> itemNeedsSpecialCare{QStringLiteral("image")};
    const QString rootKey = QStringLiteral("response");

private:
    // A container being filled: an array or a dictionary.
    struct Node {
        bool isArray = false;
        QVariantList list;
        QVariantMap map;
        QVariant toVariant() const { return isArray ? QVariant(list) : QVariant(map); }
    };

    void pushOnStack(Node node);
    std::optional<Node> popFromStack();
    void addToCurNodeWithData(const std::optional<QString>& text, const QString& name);
    void addToParNode(Node& parent, const Node& container, const QString& name);

    void didStartElement();
    void foundCharacters(QStringView text);
    void didEndElement();
    void didEndDocument();
    void foundComment(QStringView text);
    void abortParsing(const QString& reason);
    void verbose(const QString& line) const;

    QXmlStreamReader mReader;
    // The top of the stack is its back.
    std::vector<Node> mStack;
    std::optional<Node> curNode;
    QString mError;
};
