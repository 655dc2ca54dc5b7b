#pragma once
// Free-text logging: one line per call to standard error (which the log-file manager redirects into
// the day's log file), in the "date time Program[pid] text" form.
#include <QString>
#include <functional>

void kivoLog(const QString& line);
// A second receiver of every line (tests check what was logged).
void kivoSetLogSink(std::function<void(const QString&)> sink);
// "Inside Class => method..." from a __PRETTY_FUNCTION__ text.
QString kivoEntryText(const char* prettyFunction);

// Every method logs its entry through this one macro.
#define KIVO_ENTRY() kivoLog(kivoEntryText(__PRETTY_FUNCTION__))
