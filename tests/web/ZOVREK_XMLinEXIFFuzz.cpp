/*
 * Fuzz entry: hands arbitrary bytes to the JPEG property-list extractor and discards the result.
 */
#include "web/ZOVREK_XMLinEXIF.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ZOVREK_XMLinEXIF::propertyListObjectForJpegData(bytes);
    return 0;
}
