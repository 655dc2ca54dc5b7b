// Bytes from outside: stored folder references and C-string buffers in any encoding.
#include "storage/MyAliasKit.h"
#include "storage/TextDecoding.h"

#include <cstdint>

// Feeds each input to the alias record parser, re-encoding any record it accepts, and to the
// C-string decoder under each of six encodings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto record = AliasRecord::fromData(bytes))
        (void)record->toData();
    static const QByteArray encodings[] = {"UTF-8",    "UTF-16",     "UTF-16BE",
                                           "UTF-32LE", "ISO-8859-1", "Shift_JIS"};
    // The first byte picks a length limit from 0 to 8, so zero and short limits are always
    // covered.
    const qsizetype maxLength = size > 0 ? data[0] % 9 : 0;
    for (const QByteArray& encoding : encodings)
        (void)stringWithCString(bytes, maxLength, encoding);
    return 0;
}
