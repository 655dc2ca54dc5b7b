#include "camera/CustomerIds.h"

#include <QFile>

namespace CustomerIds {

bool isSafeFileNameComponent(const QString& text) {
    if (text.isEmpty() || text == "." || text == ".." || text.contains('/'))
        return false;
    // A character counts as up to three bytes in a file name (four for one outside the basic plane).
    if (QFile::encodeName(text).size() > kMaxBytes)
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace CustomerIds
