/*
 * Converts command-line text to QVariant values and back. parseKeyValue splits "key=value" and
 * recognises bracketed lists. parseTypedValue converts by a kind flag and reports failures through
 * an optional error string. formatValue renders a stored value for printing.
 */
#include "tools/ToolArguments.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace ToolArguments {

std::optional<std::pair<QString, QVariant>> parseKeyValue(const QString& argument) {
    const qsizetype eq = argument.indexOf('=');
    // -1 means no '=', and 0 means an empty key; both are rejected. Only the first '=' splits, so
    // "a=b=c" gives key "a" and value "b=c".
    if (eq <= 0)
        return std::nullopt;
    const QString key = argument.left(eq);
    const QString value = argument.mid(eq + 1);
    // Example: "tags=[a, b]" gives ["a", "b"], and "tags=[]" an empty list. A lone "[" stays a
    // string because of the size check. There is no quoting or nesting: every comma splits.
    if (value.size() >= 2 && value.startsWith('[') && value.endsWith(']')) {
        const QString inner = value.mid(1, value.size() - 2);
        QVariantList list;
        if (!inner.isEmpty())
            for (const QString& item : inner.split(','))
                list << item.trimmed();
        return std::make_pair(key, QVariant(list));
    }
    return std::make_pair(key, QVariant(value));
}

std::optional<QVariant> parseTypedValue(const QString& kind, const QStringList& values, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<QVariant> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (kind == "-array")
        return QVariant(QVariant(values).toList());
    if (values.size() != 1)
        return fail(QStringLiteral("%1 takes exactly one value").arg(kind));
    const QString v = values.first();
    if (kind == "-string")
        return QVariant(v);
    if (kind == "-bool") {
        // Lower-casing makes "YES" and "True" valid.
        const QString l = v.toLower();
        if (l == "yes" || l == "true" || l == "1")
            return QVariant(true);
        if (l == "no" || l == "false" || l == "0")
            return QVariant(false);
        return fail(QStringLiteral("\"%1\" is not a boolean (YES, NO, true, false, 1, 0)").arg(v));
    }
    bool ok = false;
    if (kind == "-int") {
        // toLongLong rejects "1.5", and rejects numbers beyond the 64-bit range.
        const qlonglong n = v.toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(n))
                  : fail(QStringLiteral("\"%1\" is not an integer").arg(v));
    }
    if (kind == "-float") {
        const double d = v.toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(d))
                  : fail(QStringLiteral("\"%1\" is not a number").arg(v));
    }
    return fail(
        QStringLiteral("unknown value kind %1 (use -bool, -int, -float, -string or -array)").arg(kind));
}

QString formatValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        // Booleans print as 1/0, not true/false.
        return value.toBool() ? "1" : "0";
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
        // Lists and maps print as compact JSON, e.g. ["a","b"].
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toHex());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    default:
        return value.toString();
    }
}

} // namespace ToolArguments
