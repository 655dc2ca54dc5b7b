/*
 * Gathers host facts for a startup banner. Model and architecture come from DMI or the device tree
 * and from uname. The OS version comes from sw_vers when present and from /etc/os-release
 * otherwise, and memory comes from /proc/meminfo. systemVersionInfo formats these into one text,
 * and startupInfo puts a separator line and the process name before it. safeTempFile creates a
 * uniquely named temporary file, and firstFoundDirectoryType answers the first standard location
 * of a type.
 */
#include "storage/ZOVREK_Base.h"

#include "platform/Log.h"
#include "storage/ScriptRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <stdlib.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {
QString firstLineOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first line, trimmed; an unreadable file gives empty text, so the caller tries the
    // next source.
    return QString::fromUtf8(file.readLine()).trimmed();
}

// A value of /proc/meminfo in bytes, or -1.
qint64 memInfoBytes(const QByteArray& field) {
    QFile file("/proc/meminfo");
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            bool ok = false;
            // Values are in kB: "MemFree:  2048 kB" gives 2048 * 1024 = 2097152.
            const qint64 kib = line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kib * 1024 : -1;
        }
    }
    return -1;
}
} // namespace

QString ZOVREK_Base::hostModelAndArch() {
    QString model = firstLineOf("/sys/class/dmi/id/product_name");
    if (model.isEmpty())
        model = firstLineOf("/proc/device-tree/model").remove(QChar(0));
    if (model.isEmpty())
        model = "Unknown";
    struct utsname names {};
    const QString arch =
        ::uname(&names) == 0 ? QString::fromLatin1(names.machine) : QSysInfo::currentCpuArchitecture();
    return QStringLiteral("%1 (%2)").arg(model, arch);
}

QString ZOVREK_Base::operatingSystemVersion() {
    if (QFileInfo::exists("/usr/bin/sw_vers"))
        return runShellScript2("/usr/bin/sw_vers", QStringList{"-productVersion"})
            .value_or(QString())
            .trimmed();
    QFile file("/etc/os-release");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QVariantMap fields;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) {
            QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
            // Strips one matching pair of quotes: "Foo" gives Foo, while a value opened with " and
            // closed with ' is kept as is.
            if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) &&
                value.endsWith(value[0]))
                value = value.mid(1, value.size() - 2);
            fields.insert(QString::fromUtf8(line.left(eq)), value);
        }
    }
    const QString pretty = fields.value("PRETTY_NAME").toString();
    if (!pretty.isEmpty())
        return pretty;
    // Without PRETTY_NAME, NAME and VERSION_ID are joined, and the trim drops the space when
    // either is missing.
    return (fields.value("NAME").toString() + ' ' + fields.value("VERSION_ID").toString()).trimmed();
}

std::optional<QVariantMap> ZOVREK_Base::vmStats() {
    const qint64 freeBytes = memInfoBytes("MemFree");
    if (freeBytes < 0)
        return std::nullopt;
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        pageSize = 4096;
    // Rounded down to whole pages: 10000 free bytes with 4096-byte pages give 2 pages and 8192
    // bytes.
    const qint64 freePages = freeBytes / pageSize;
    const qint64 bytes = freePages * pageSize;
    // freeMB is the page-rounded byte count shifted right by 20, so whole MiB rounded down.
    return QVariantMap{{"freePages", freePages}, {"freeBytes", bytes}, {"freeMB", bytes >> 20}};
}

QString ZOVREK_Base::systemVersionInfo() {
    const qint64 total = memInfoBytes("MemTotal");
    const auto stats = vmStats();
    // Example: Qt 6.5 gives 6 + 5/100 = 6.05, printed as 6.050.
    const double foundation = QT_VERSION_MAJOR + QT_VERSION_MINOR / 100.0;
    const QString order = QSysInfo::ByteOrder == QSysInfo::BigEndian ? "BigEndian" : "LittleEndian";
    return QStringLiteral("Mac OS X %1 foundation (%2);\n%3MB (%4MB free); %5 CPU; %6 (%7-bit); %8")
        .arg(operatingSystemVersion(), QString::number(foundation, 'f', 3),
             QString::number(total < 0 ? 0 : total >> 20),
             QString::number(stats ? stats->value("freeMB").toLongLong() : 0),
             QString::number(std::thread::hardware_concurrency()), order, QString::number(64),
             hostModelAndArch());
}

QString ZOVREK_Base::startupInfo() {
    // Without an application object the name comes from program_invocation_short_name.
    const QString process = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                         : QString::fromLatin1(program_invocation_short_name);
    return QString(80, '^') + '\n' + process + " starting up\n" + systemVersionInfo();
}

QString ZOVREK_Base::safeTempFile(int* fd) {
    const QString tmp = qEnvironmentVariable("TMPDIR");
    // A non-empty TMPDIR wins over QDir::tempPath.
    const QString folder = !tmp.isEmpty() ? tmp : QDir::tempPath();
    // mkstemp fills only the last six places of the template; the first ten are drawn here.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name;
    // Ten random letters or digits form the prefix; sizeof minus one keeps the terminating NUL out
    // of the draw.
    for (int i = 0; i < 10; ++i)
        name += QChar(alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))]);
    QByteArray templ = QFile::encodeName(QDir(folder).filePath(name + "XXXXXX"));
    // mkstemp replaces XXXXXX in place, so templ then holds the real file name.
    const int descriptor = ::mkstemp(templ.data());
    if (descriptor < 0) {
        const int code = errno;
        kivoLog(QStringLiteral("ERROR: failed to create temporary file %1 (Error %2: %3)")
                    .arg(QFile::decodeName(templ), QString::number(code),
                         QString::fromLocal8Bit(std::strerror(code))));
        return {};
    }
    // Without an fd pointer the descriptor is closed and only the path is returned; the file stays
    // on disk.
    if (fd)
        *fd = descriptor;
    else
        ::close(descriptor);
    return QFile::decodeName(templ);
}

QString ZOVREK_Base::firstFoundDirectoryType(QStandardPaths::StandardLocation type, int) {
    // value(0) gives empty text when the type has no location.
    return QStandardPaths::standardLocations(type).value(0);
}
