#pragma once
// Copies of request bodies and answers kept for inspection. They can hold account passwords, so
// they go into the log folder, readable by the user alone.
#include <QByteArray>
#include <QString>

namespace InspectionCopy {
// Replaces the file `name` in the log folder with `bytes` (mode 0600). Failures are logged only.
bool write(const QString& name, const QByteArray& bytes);
} // namespace InspectionCopy
