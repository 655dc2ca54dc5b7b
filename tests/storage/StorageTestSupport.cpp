/*
 * Implements the storage test fixtures. touch creates parent folders before writing. StderrCapture
 * swaps file descriptor 2 for a file in its temporary folder and restores the saved descriptor
 * when it is destroyed. TestBundle builds a bundle folder from the source scripts and registers it
 * as the bundle path for its lifetime.
 */
#include "tests/storage/StorageTestSupport.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace storagetest {

void touch(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

StderrCapture::StderrCapture() {
    // Flush first, so that text buffered before the capture goes to the old stream rather than the
    // file.
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    const int fd =
        ::open(QFile::encodeName(m_dir.filePath("stderr")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StderrCapture::~StderrCapture() {
    // Flush so that captured text lands in the file before the old descriptor is put back.
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
}

QByteArray StderrCapture::text() {
    // Flushes so that buffered stdio output is in the file before it is read.
    std::fflush(stderr);
    return kivotest::contentsOf(m_dir.filePath("stderr"));
}

TestBundle::TestBundle() : bundle(dir.filePath("Kivo-Video.app")) {
    QDir().mkpath(bundle + "/libexec");
    QDir().mkpath(bundle + "/share");
    const QDir scripts(KIVO_SCRIPTS_SOURCE_DIR);
    for (const QString& name : scripts.entryList(QDir::Files))
        QFile::copy(scripts.filePath(name), bundle + "/libexec/" + name);
    // Bundle lookups resolve to this folder until the destructor clears the path.
    Bundle::setBundlePath(bundle);
}

TestBundle::~TestBundle() {
    Bundle::setBundlePath({});
}

void TestBundle::addScript(const QString& name, const QByteArray& text) {
    const QString path = bundle + "/libexec/" + name;
    touch(path, text);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

} // namespace storagetest
