#pragma once
// Customer IDs and typed names become file names: refuse the ones that would name a file outside
// their folder or that a file system cannot hold.
#include <QString>

namespace CustomerIds {
// False for "", ".", "..", anything with "/" or a control character.
bool isSafeFileNameComponent(const QString& text);
} // namespace CustomerIds
