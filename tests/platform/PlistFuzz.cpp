/*
 * Fuzzer entry point that parses arbitrary bytes as a property list and, when that succeeds,
 * writes the value back out as XML, so both the reader and the writer run on every accepted input.
 */
#include "platform/Plist.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto value = Plist::parse(bytes))
        (void)Plist::toXml(*value);
    return 0;
}
