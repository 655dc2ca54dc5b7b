#pragma once
// Customer IDs and typed names become file names: refuse the ones that would name a file outside
// their folder or that a file system cannot hold.
#include <QString>

namespace CustomerIds {
// A file name holds 255 bytes; the station adds at most "_myRecordedMovie_yyyyMMdd_HHmmss 999.mp4.jpg"
// (45 bytes) to an ID or typed name, so that much stays free.
inline constexpr int kMaxBytes = 200;

// False for "", ".", "..", anything with "/" or a control character, and anything longer than
// kMaxBytes in the file system's encoding.
bool isSafeFileNameComponent(const QString& text);
} // namespace CustomerIds
