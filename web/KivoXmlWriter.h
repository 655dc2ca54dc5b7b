#pragma once
// Turns a tree of dictionaries, arrays and texts into an XML document. Element names come from
// the dictionary keys; the items of an array are named by a lookup table (or item0, item1, ...).
//
// Conversion info: "mainXmlKeyName" (the root element's name), "dictionary" (its content) and,
// for doStartConversion3, "attributes" (the root element's attributes).
//
// Dictionaries yield their keys in sorted order. Texts and attribute values are escaped, and
// attribute values are quoted, so customer data cannot add elements to the document.
#include <QString>
#include <QVariant>

class KivoXmlWriter {
public:
    KivoXmlWriter();

    // Resets the document and converts "dictionary" under "mainXmlKeyName". Always true.
    bool doStartConversion2(const QVariantMap& info);
    // The same, with the root element written by convertDictionaryToXml3 (with attributes).
    bool doStartConversion3(const QVariantMap& info);

    bool convertDictionaryToXml(const QVariantMap& dictionary, const QString& name);
    bool convertArrayToXml(const QVariantList& array, const QString& name);
    bool processEachObject(const QVariant& value, const QString& name);
    bool putTabsWithIndexCount(int count);
    bool convertDictionaryToXml3(const QVariantMap& info);

    // The document being built.
    QString mString;
    // Not used by the conversions; kept for callers that carry a dictionary with the writer.
    QVariantMap mDictionary;
    // An array's key -> the element name of its items.
    QVariantMap mLookupArrayName;
    // Current nesting depth.
    int _indentCount = 0;

    static QString escapedText(const QString& text);
    static QString escapedAttribute(const QString& text);
    // True for a key that can stand as an element name as it is.
    static bool isSafeName(const QString& name);

private:
    void startDocument();
    void writeInspectionCopy() const;
    void convertContents(const QVariantMap& dictionary);
    void closeElement(const QString& name);
};
