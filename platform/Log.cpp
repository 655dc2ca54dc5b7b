/*
 * Writes each log line to standard error and flushes it, prefixed with a local-time stamp, the
 * application name and the process id. It then passes the bare line to the sink set by
 * kivoSetLogSink, if any; one mutex guards the sink for both.
 */
#include "platform/Log.h"

#include <QCoreApplication>
#include <QMutex>
#include <cstdio>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

namespace {
QMutex sinkLock;
std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}

// "yyyy-MM-dd HH:mm:ss.zzz" in local time. Formatted by hand: QDateTime's formatter costs several
// microseconds a line, which busy parts (the HTTP server logs every request) would feel.
QString stamp() {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    // Microseconds divided by 1000 give the 0–999 milliseconds; tm_year counts from 1900 and
    // tm_mon from 0.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  int(now.tv_usec / 1000));
    return QString::fromLatin1(text);
}
} // namespace

void kivoSetLogSink(std::function<void(const QString&)> s) {
    QMutexLocker lock(&sinkLock);
    sink() = std::move(s);
}

void kivoLog(const QString& line) {
    // Before a QCoreApplication exists, the fixed name is used.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationName() : "Kivo-Video";
    const QByteArray text =
        QStringLiteral("%1 %2[%3] %4\n").arg(stamp(), program).arg(getpid()).arg(line).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
    QMutexLocker lock(&sinkLock);
    // The sink runs while the lock is held, so it must not log or replace the sink itself.
    if (sink())
        sink()(line);
}

// For "static QString ns::Foo::bar(int)" the text is cut to "ns::Foo::bar", giving "Inside Foo =>
// bar..."; a free function "void helper()" gives "Inside - => helper...".
QString kivoEntryText(const char* prettyFunction) {
    // "void MyAppDelegate::relaunch(const QVariant&)" -> class "MyAppDelegate", method "relaunch"
    QString text = QString::fromLatin1(prettyFunction);
    const qsizetype paren = text.indexOf('(');
    if (paren > 0)
        text.truncate(paren);
    const qsizetype space = text.lastIndexOf(' ');
    if (space >= 0)
        text = text.mid(space + 1);
    const qsizetype sep = text.lastIndexOf("::");
    const QString method = sep >= 0 ? text.mid(sep + 2) : text;
    QString cls = sep >= 0 ? text.left(sep) : QString();
    const qsizetype outer = cls.lastIndexOf("::");
    if (outer >= 0)
        cls = cls.mid(outer + 2);
    return QStringLiteral("Inside %1 => %2...").arg(cls.isEmpty() ? QStringLiteral("-") : cls, method);
}
