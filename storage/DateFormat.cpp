/*
 * Formats a moment with an ICU SimpleDateFormat that is rebuilt only when the pattern or the
 * default locale changes on the calling thread.
 */
#include "storage/DateFormat.h"

#include <memory>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace {
// A formatter is costly to make; each thread keeps the last one for its pattern and locale.
struct CachedFormat {
    QString pattern;
    std::string locale;
    std::unique_ptr<icu::SimpleDateFormat> format;
};
} // namespace

QString formatDateWithPattern(const QDateTime& moment, const QString& pattern) {
    // Each thread has its own cache, so no formatter is shared between threads.
    thread_local CachedFormat cache;
    const icu::Locale& locale = icu::Locale::getDefault();
    if (!cache.format || cache.pattern != pattern || cache.locale != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(pattern.utf16()),
                                            int32_t(pattern.size()));
        auto format = std::make_unique<icu::SimpleDateFormat>(icuPattern, locale, status);
        // A rejected pattern leaves the cached formatter untouched and returns an empty string.
        if (U_FAILURE(status))
            return {};
        cache = {pattern, locale.getName(), std::move(format)};
    }
    icu::UnicodeString out;
    // Only the epoch milliseconds reach ICU, so the moment's own Qt time zone plays no part.
    cache.format->format(UDate(moment.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}
