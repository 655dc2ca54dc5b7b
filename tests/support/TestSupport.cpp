#include "tests/support/TestSupport.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace kivotest {

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

TempDefaults::TempDefaults() : defaults(std::make_unique<Defaults>(dir.filePath("prefs.plist"))) {
    Defaults::setStandardUserDefaults(defaults.get());
}

TempDefaults::~TempDefaults() {
    Defaults::setStandardUserDefaults(nullptr);
}

LogCapture::LogCapture() {
    kivoSetLogSink([this](const QString& line) { lines << line; });
}

LogCapture::~LogCapture() {
    kivoSetLogSink(nullptr);
}

bool LogCapture::contains(const QString& text) const {
    for (const QString& l : lines)
        if (l.contains(text))
            return true;
    return false;
}

QByteArray run(const QString& program, const QStringList& args, int* exitCode, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    p.waitForFinished(timeoutMs);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

} // namespace kivotest
