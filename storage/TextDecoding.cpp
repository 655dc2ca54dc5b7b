/*
 * Decodes C-style text by measuring the code-unit width from the encoded ".", then scanning whole
 * code units up to the limit for an all-zero one. Only the bytes before that terminator, after any
 * UTF-8 byte-order mark, reach the decoder.
 */
#include "storage/TextDecoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

std::optional<QString> stringWithCString(QByteArrayView bytes, qsizetype maxLength,
                                         const QByteArray& encoding) {
    QStringEncoder encoder(encoding.constData());
    QStringDecoder decoder(encoding.constData());
    if (!encoder.isValid() || !decoder.isValid() || maxLength < 0)
        return std::nullopt;
    const QByteArray dot = encoder.encode(QStringView(u"."));
    const qsizetype width = dot.size();
    if (width != 1 && width != 2 && width != 4)
        return std::nullopt;
    if (maxLength != 0 && maxLength < width)
        return std::nullopt;
    // Example: maxLength 10 on a 6-byte buffer gives a limit of 6.
    const qsizetype limit = maxLength == 0 ? bytes.size() : std::min(maxLength, bytes.size());

    qsizetype start = 0;
    if (width == 1 && decoder.name() == QByteArrayView("UTF-8") && limit >= 3 &&
        bytes.startsWith("\xEF\xBB\xBF"))
        start = 3;
    qsizetype end = start;
    // A trailing partial unit is never read: width 2 and limit 5 stop the scan at 4.
    while (end + width <= limit) {
        const QByteArrayView unit = bytes.sliced(end, width);
        if (std::all_of(unit.begin(), unit.end(), [](char c) { return c == 0; }))
            break;
        end += width;
    }
    if (end == start)
        return QString();
    return decoder.decode(bytes.sliced(start, end - start));
}
