#pragma once
// Text from a byte buffer in a named encoding, C-string style.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The code-unit width is the byte length of "." in the encoding (1, 2 or 4). The text ends at the
// first all-zero code unit, at maxLength bytes (0: no limit) or at the end of the buffer. A UTF-8
// byte-order mark is skipped (and counts against maxLength); for 2- and 4-byte encodings a leading
// byte-order mark is honoured. nullopt for an encoding that is not known or a maxLength smaller
// than one code unit.
std::optional<QString> stringWithCString(QByteArrayView bytes, qsizetype maxLength,
                                         const QByteArray& encoding);
