#include "camera/CustomerIds.h"

namespace CustomerIds {

bool isSafeFileNameComponent(const QString& text) {
    if (text.isEmpty() || text == "." || text == ".." || text.contains('/') || text.size() > 200)
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace CustomerIds
