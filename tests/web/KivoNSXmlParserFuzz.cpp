/*
 * Hands any input bytes to the parser; only a crash or hang fails.
 */
#include "web/KivoNSXmlParser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KivoNSXmlParser parser(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    parser.parse();
    return 0;
}
