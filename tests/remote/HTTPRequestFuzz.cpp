// Feeds the request parser the input whole and in pieces; both must come to the same reading.
#include "remote/HTTPRequestMessage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype step = 1 + data[0] % 16;
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));

    HTTPRequestMessage whole;
    whole.appendBytes(input);
    HTTPRequestMessage pieces;
    for (qsizetype at = 0; at < input.size(); at += step)
        if (!pieces.appendBytes(input.sliced(at, std::min(step, input.size() - at))))
            break;

    // A refusal may come from the size bound or an early look at the first line, whichever comes first.
    const auto refused = [](const HTTPRequestMessage& m) {
        return m.status() == HTTPRequestMessage::Status::Malformed ||
               m.status() == HTTPRequestMessage::Status::TooLarge;
    };
    if (whole.status() != pieces.status() && !(refused(whole) && refused(pieces)))
        std::abort();
    if (whole.isHeaderComplete() &&
        (whole.requestMethod() != pieces.requestMethod() || whole.requestURL() != pieces.requestURL() ||
         whole.allHeaderFields() != pieces.allHeaderFields()))
        std::abort();
    return 0;
}
