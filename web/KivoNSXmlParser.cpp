/*
 * Turns an XML answer into nested QVariantMap and QVariantList values by walking QXmlStreamReader
 * tokens in parse(), which hands each token to a handler. curNode is the container being filled
 * and mStack holds the containers enclosing it, with the constructor's empty document node at the
 * bottom. A container's start element pushes curNode and begins a new one; its end pops the parent
 * and adds the finished container to it. mCurrentStringValue gathers text until the next start or
 * end element uses or clears it. didEndDocument takes the result from curNode, and any error
 * clears mDictionary.
 */
#include "web/KivoNSXmlParser.h"

#include "platform/Log.h"

KivoNSXmlParser::KivoNSXmlParser(const QByteArray& data) : mReader(data) {
    mReader.setNamespaceProcessing(false);
    // The document container at the bottom of the stack.
    mStack.push_back(Node{});
}

void KivoNSXmlParser::verbose(const QString& line) const {
    if (doVerbose)
        kivoLog(line);
}

void KivoNSXmlParser::abortParsing(const QString& reason) {
    // Raising an error makes atEnd() true, so parse()'s loop stops after the current token.
    mReader.raiseError(reason);
    mCurrentStringValue.reset();
}

bool KivoNSXmlParser::parse() {
    KIVO_ENTRY();
    while (!mReader.atEnd()) {
        switch (mReader.readNext()) {
        case QXmlStreamReader::StartDocument:
            verbose(QStringLiteral("parserDidStartDocument"));
            break;
        case QXmlStreamReader::DTD:
            // A web service answer has no use for a document type; refusing it rules out entity
            // expansion of every kind.
            abortParsing(QStringLiteral("Document type declarations are not accepted"));
            break;
        case QXmlStreamReader::StartElement:
            didStartElement();
            break;
        case QXmlStreamReader::Characters:
            // CDATA sections are not read, as before.
            if (!mReader.isCDATA())
                foundCharacters(mReader.text());
            break;
        case QXmlStreamReader::EndElement:
            didEndElement();
            break;
        case QXmlStreamReader::Comment:
            foundComment(mReader.text());
            break;
        case QXmlStreamReader::EndDocument:
            didEndDocument();
            break;
        default:
            break;
        }
    }
    // On any error the partial result is dropped, so a caller never sees half a document.
    if (mReader.hasError()) {
        mError = mReader.errorString();
        mCurrentStringValue.reset();
        mDictionary.reset();
        kivoLog(QStringLiteral("Inside KivoNSXmlParser => parseErrorOccurred...%1 (line %2)")
                    .arg(mError)
                    .arg(mReader.lineNumber()));
        return false;
    }
    return true;
}

void KivoNSXmlParser::pushOnStack(Node node) {
    mStack.push_back(std::move(node));
}

std::optional<KivoNSXmlParser::Node> KivoNSXmlParser::popFromStack() {
    if (mStack.empty())
        return std::nullopt;
    Node top = std::move(mStack.back());
    mStack.pop_back();
    return top;
}

void KivoNSXmlParser::didStartElement() {
    const QString name = mReader.name().toString();
    const QString lower = name.toLower();
    verbose(QStringLiteral("didStartElement %1").arg(name));
    if (lower == QLatin1String("html")) {
        kivoLog(QStringLiteral("2011-09-16 This Parser NOT DESIGNED to parse HTML doc...."));
        abortParsing(QStringLiteral("HTML documents are not accepted"));
        return;
    }
    // The text of an element is what it holds after its last child element.
    mCurrentStringValue.reset();
    Node container;
    if (itemNeedsArray.contains(lower)) {
        container.isArray = true;
    } else if (itemNeedsDictionary.contains(lower)) {
        for (const QXmlStreamAttribute& a : mReader.attributes())
            container.map.insert(a.qualifiedName().toString(), a.value().toString());
    } else {
        // Leaf elements return before the depth check and never touch the stack.
        return;
    }
    // The document node counts toward the depth, so at most kMaxDepth containers can be open at
    // once.
    if (mStack.size() > size_t(kMaxDepth)) {
        abortParsing(QStringLiteral("Elements are nested too deeply"));
        return;
    }
    // curNode is empty only before the first container; the document node already on the stack
    // then becomes its parent.
    if (curNode)
        pushOnStack(std::move(*curNode));
    curNode = std::move(container);
}

void KivoNSXmlParser::foundCharacters(QStringView text) {
    // Pieces of one element's text (split around entity references) are joined.
    if (!mCurrentStringValue)
        mCurrentStringValue = QString();
    mCurrentStringValue->append(text);
}

void KivoNSXmlParser::didEndElement() {
    const QString name = mReader.name().toString();
    const QString lower = name.toLower();
    std::optional<QString> text;
    if (mCurrentStringValue) {
        // Text that is only whitespace counts as none, so indentation between elements adds
        // nothing.
        const QString trimmed = mCurrentStringValue->trimmed();
        if (!trimmed.isEmpty())
            text = trimmed;
    }
    verbose(QStringLiteral("didEndElement %1 text [%2]").arg(name, text.value_or(QString())));
    if (!itemNeedsArray.contains(lower) && !itemNeedsDictionary.contains(lower)) {
        // A leaf repeated in a dictionary keeps only its last text, because insert replaces the
        // earlier value.
        addToCurNodeWithData(text, name);
        return;
    }
    // A container's own text goes under "value", or at the end of the list when the container is
    // an array.
    addToCurNodeWithData(text, QStringLiteral("value"));
    std::optional<Node> parent = popFromStack();
    if (!parent || !curNode) {
        abortParsing(QStringLiteral("Unbalanced container elements"));
        return;
    }
    addToParNode(*parent, *curNode, name);
    // The parent becomes the container being filled again, so later siblings land beside the
    // finished one.
    curNode = std::move(parent);
}

void KivoNSXmlParser::addToCurNodeWithData(const std::optional<QString>& text, const QString& name) {
    mCurrentStringValue.reset();
    if (!text)
        return;
    // Text outside every container is dropped, and is logged only in verbose mode.
    if (!curNode) {
        verbose(QStringLiteral("text [%1] of %2 is outside every container").arg(*text, name));
        return;
    }
    // Inside an array the element name is ignored: <ids><id>3</id><id>4</id></ids> gives [3, 4].
    if (curNode->isArray)
        curNode->list.append(*text);
    else
        curNode->map.insert(name, *text);
}

void KivoNSXmlParser::addToParNode(Node& parent, const Node& container, const QString& name) {
    if (parent.isArray) {
        parent.list.append(container.toVariant());
        return;
    }
    // Other containers with the same name replace one another; only the last is kept.
    if (!itemNeedsSpecialCare.contains(name.toLower())) {
        parent.map.insert(name, container.toVariant());
        return;
    }
    auto it = parent.map.find(name);
    if (it == parent.map.end()) {
        // The first "image" becomes a one-element list and later ones are appended, so three image
        // elements give a list of three dictionaries.
        parent.map.insert(name, QVariantList{container.toVariant()});
    } else if (it->typeId() == QMetaType::QVariantList) {
        // Taken out of the entry first, so appending does not copy the list each time.
        QVariantList list = it->toList();
        *it = QVariant();
        list.append(container.toVariant());
        *it = std::move(list);
    } else {
        kivoLog(
            QStringLiteral("Inside KivoNSXmlParser => addToParNode...%1 is already a value of another kind; "
                           "the repeated element is dropped")
                .arg(name));
    }
}

void KivoNSXmlParser::didEndDocument() {
    verbose(QStringLiteral("parserDidEndDocument"));
    // A document with no container element leaves no result.
    if (!curNode || curNode->isArray) {
        mDictionary.reset();
        return;
    }
    mDictionary = curNode->map;
    // A top-level "response" is unwrapped: <response><a>1</a></response> gives {a: 1}, while
    // <result>…</result> gives {result: {…}}.
    if (const auto it = mDictionary->constFind(rootKey); it != mDictionary->cend())
        mDictionary = it->toMap();
}

void KivoNSXmlParser::foundComment(QStringView text) {
    // Comments in the answer are always logged between two rules, whether or not doVerbose is set.
    const QString rule(42, '=');
    kivoLog(rule);
    kivoLog(text.toString());
    kivoLog(rule);
}
