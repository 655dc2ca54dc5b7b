// Requests from other applications of the suite: any property list as user info, any text as a
// customer ID or a movie name.
#include "platform/Plist.h"
#include "sales/CustomerSearch.h"
#include "sales/MovieNames.h"
#include "sales/SuiteRequest.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto value = Plist::parse(bytes)) {
        const SuiteRequest request = SuiteRequest::fromUserInfo(value->toMap());
        (void)request.kind();
        (void)request.isFromThisApplication();
        (void)CustomerSearch::chooseMovie(request.sourceItems);
    }
    const QString text = QString::fromUtf8(bytes);
    (void)MovieNames::renamedMoviePath("/day/12345_0930.mov", text);
    (void)MovieNames::renamedMoviePath(text, "777");
    (void)MovieNames::getBaseIdFromFileName(text);
    return 0;
}
