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

PrivateBus::PrivateBus() : m_daemon(std::make_unique<QProcess>()) {
    static int counter = 0;
    m_name = QStringLiteral("kivotest-bus-%1").arg(++counter);
    m_daemon->start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (m_daemon->waitForStarted(5000) && m_daemon->waitForReadyRead(5000))
        m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    QDBusConnection::disconnectFromBus(m_name);
    m_daemon->kill();
    m_daemon->waitForFinished(2000);
}

QDBusConnection PrivateBus::connection() const {
    return QDBusConnection::connectToBus(m_address, m_name);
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
