#pragma once
// Dates as text through ICU, so that every Unicode TR35 pattern works ("YYYY" is the week-based
// year, "yyyy" the calendar year), in the local time zone and the current locale.
#include <QDateTime>
#include <QString>

// The moment formatted with a TR35 pattern; "" when ICU refuses the pattern.
QString formatDateWithPattern(const QDateTime& moment, const QString& pattern);
