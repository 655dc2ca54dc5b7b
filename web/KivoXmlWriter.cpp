/*
 * Builds an XML document as text in mString by walking a QVariant tree. doStartConversion2 or
 * doStartConversion3 reset the document to the declaration and write the root element.
 * convertContents then passes each dictionary entry to processEachObject, which sends texts
 * straight to the output and nested dictionaries and lists back into convertDictionaryToXml and
 * convertArrayToXml. _indentCount is the shared depth: each level raises it before its children
 * and lowers it after, and opening and closing lines are indented by it with tabs. Finished
 * documents are handed to InspectionCopy as xmlFile.xml.
 */
#include "web/KivoXmlWriter.h"

#include "platform/Log.h"
#include "web/InspectionCopy.h"

#include <algorithm>

namespace {
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>");
} // namespace

// Only lists stored under the key userdataxx get a fixed item name (user); lists under any other
// key fall back to numbered item names.
KivoXmlWriter::KivoXmlWriter() : mLookupArrayName{{QStringLiteral("userdataxx"), QStringLiteral("user")}} {}

// Replaces only &, < and >, one character at a time, and lets quotes pass through unchanged.
// Example: a<b&c becomes a&lt;b&amp;c.
QString KivoXmlWriter::escapedText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Ampersands are escaped first through escapedText, so the &quot; and &apos; added afterwards are
// not escaped again; replacing quotes first would turn &quot; into &amp;quot;.
QString KivoXmlWriter::escapedAttribute(const QString& text) {
    return escapedText(text).replace('"', QLatin1String("&quot;")).replace('\'', QLatin1String("&apos;"));
}

// Rejects an empty name, a leading digit, any whitespace and any of the listed markup characters;
// other characters, including non-ASCII letters, pass. Example: 2nd and first name fail, while
// userdata passes.
bool KivoXmlWriter::isSafeName(const QString& name) {
    static const QString forbidden = QStringLiteral("<>&\"'/=!?");
    return !name.isEmpty() && !name.at(0).isDigit() && std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.isSpace() || forbidden.contains(c);
    });
}

// Assigning rather than appending discards any earlier document, so one writer can be used for
// successive conversions.
void KivoXmlWriter::startDocument() {
    mString = kDeclaration;
    mString += '\n';
}

void KivoXmlWriter::writeInspectionCopy() const {
    InspectionCopy::write(QStringLiteral("xmlFile.xml"), mString.toUtf8());
}

// A missing dictionary converts as an empty map, giving an empty root element. A missing or empty
// root name leaves only the declaration, because convertDictionaryToXml returns early.
bool KivoXmlWriter::doStartConversion2(const QVariantMap& info) {
    KIVO_ENTRY();
    startDocument();
    convertDictionaryToXml(info.value(QStringLiteral("dictionary")).toMap(),
                           info.value(QStringLiteral("mainXmlKeyName")).toString());
    writeInspectionCopy();
    return true;
}

bool KivoXmlWriter::doStartConversion3(const QVariantMap& info) {
    KIVO_ENTRY();
    startDocument();
    convertDictionaryToXml3(info);
    writeInspectionCopy();
    return true;
}

// A count of zero or below writes nothing.
bool KivoXmlWriter::putTabsWithIndexCount(int count) {
    if (count > 0)
        mString += QString(count, '\t');
    return true;
}

// Entries come in QVariantMap's sorted key order, so the output does not depend on insertion
// order.
void KivoXmlWriter::convertContents(const QVariantMap& dictionary) {
    ++_indentCount;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        processEachObject(it.value(), it.key());
    --_indentCount;
}

void KivoXmlWriter::closeElement(const QString& name) {
    putTabsWithIndexCount(_indentCount);
    mString += QStringLiteral("</%1>\n").arg(name);
}

// Returns false only for an invalid value or a rejected name. Indentation is written here because
// convertDictionaryToXml and convertArrayToXml write their opening tags without it.
bool KivoXmlWriter::processEachObject(const QVariant& value, const QString& name) {
    if (!value.isValid()) {
        kivoLog(kivoEntryText(__PRETTY_FUNCTION__) + QStringLiteral("obj is NIL ???"));
        return false;
    }
    if (!isSafeName(name)) {
        // Names are not escaped: one that is not a plain name would break or alter the document.
        kivoLog(kivoEntryText(__PRETTY_FUNCTION__) +
                QStringLiteral("[%1] cannot be an element name; left out").arg(name));
        return false;
    }
    putTabsWithIndexCount(_indentCount);
    switch (value.typeId()) {
    case QMetaType::QString:
        mString += QStringLiteral("<%1>%2</%1>\n").arg(name, escapedText(value.toString()));
        break;
    case QMetaType::QVariantMap:
        convertDictionaryToXml(value.toMap(), name);
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        // An empty list produces no element at all.
        if (const QVariantList list = value.toList(); !list.isEmpty())
            convertArrayToXml(list, name);
        break;
    default:
        // Numbers, dates and data have no element form; only the indentation was written.
        break;
    }
    return true;
}

// An empty name skips the whole subtree and still returns true.
bool KivoXmlWriter::convertDictionaryToXml(const QVariantMap& dictionary, const QString& name) {
    if (name.isEmpty())
        return true;
    mString += QStringLiteral("<%1>\n").arg(name);
    convertContents(dictionary);
    closeElement(name);
    return true;
}

bool KivoXmlWriter::convertArrayToXml(const QVariantList& array, const QString& name) {
    if (name.isEmpty())
        return true;
    // The lookup uses the list's own key, so the table applies at any depth. Example: a two-entry
    // list under userdataxx gives two <user> children; under any other key the children are item0
    // and item1.
    const QString itemName = mLookupArrayName.value(name).toString();
    mString += QStringLiteral("<%1>\n").arg(name);
    ++_indentCount;
    for (int i = 0; i < array.size(); ++i)
        processEachObject(array.at(i), itemName.isEmpty() ? QStringLiteral("item%1").arg(i) : itemName);
    --_indentCount;
    closeElement(name);
    return true;
}

// A missing dictionary key returns false and an empty root name returns true. In both cases
// doStartConversion3 leaves only the declaration in the document.
bool KivoXmlWriter::convertDictionaryToXml3(const QVariantMap& info) {
    KIVO_ENTRY();
    if (!info.contains(QStringLiteral("dictionary"))) {
        kivoLog(kivoEntryText(__PRETTY_FUNCTION__) + QStringLiteral("NO keys Passed..."));
        return false;
    }
    const QString name = info.value(QStringLiteral("mainXmlKeyName")).toString();
    if (name.isEmpty()) {
        kivoLog(kivoEntryText(__PRETTY_FUNCTION__) + QStringLiteral("NO keyName set..."));
        return true;
    }
    // Each attribute value is converted to text and escaped, and pairs follow the map's sorted key
    // order. Example: {id: 7, a: x} under root gives <root a="x" id="7">.
    if (info.contains(QStringLiteral("attributes"))) {
        const QVariantMap attributes = info.value(QStringLiteral("attributes")).toMap();
        QStringList pairs;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            pairs << QStringLiteral("%1=\"%2\"").arg(it.key(), escapedAttribute(it.value().toString()));
        mString += QStringLiteral("<%1 %2>\n").arg(name, pairs.join(' '));
    } else {
        mString += QStringLiteral("<%1>\n").arg(name);
    }
    convertContents(info.value(QStringLiteral("dictionary")).toMap());
    closeElement(name);
    return true;
}
