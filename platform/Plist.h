#pragma once
// Property lists (XML or binary) to and from QVariant: bool, qlonglong, double, QString,
// QByteArray, QDateTime, QVariantList and QVariantMap.
#include <QByteArray>
#include <QVariant>
#include <optional>

namespace Plist {
// Deeper nesting than this is refused: property lists from other programs are untrusted.
inline constexpr int kMaxDepth = 64;
// A binary list may use one object in many places: the values it spells out are limited too, far
// above what preferences or a notification hold, low enough to be read in a moment.
inline constexpr qint64 kMaxBinaryValues = 64 * 1024;
// The parsed value, or nothing when the bytes are not a property list.
std::optional<QVariant> parse(const QByteArray& bytes);
// An XML property list; empty when the value holds a type that a property list cannot carry.
QByteArray toXml(const QVariant& value);
// True when the value and everything inside it can be written as a property list.
bool isPropertyList(const QVariant& value);
} // namespace Plist
