#pragma once
// Parsing of the command-line tools' value arguments, kept apart so tests can use it.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace ToolArguments {
// "key=value" gives a string, "key=[a,b]" a list of strings ("key=[]" an empty list).
// Nothing when the argument has no "=" or an empty key.
std::optional<std::pair<QString, QVariant>> parseKeyValue(const QString& argument);
// A preferences value of the given kind: -bool, -int, -float, -string, -array (values: the rest).
std::optional<QVariant> parseTypedValue(const QString& kind, const QStringList& values, QString* error);
// How kivo-defaults prints a value: texts as they are, booleans 1/0, numbers, containers as JSON.
QString formatValue(const QVariant& value);
} // namespace ToolArguments
