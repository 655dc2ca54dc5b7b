#include "tools/flash/FlashCopy.h"

#include "storage/FolderPaths.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kChunk = 2 * 1024 * 1024; // requests long enough for a drive to stream
// Chunks between reading the source and reading the copy back: the drive writes the newer ones while
// an older one is read back, and each stays in memory until then, so the source is read only once.
constexpr qint64 kSlots = 8;
constexpr qint64 kAlign = 4096; // what direct reads need of offsets, lengths and buffers

struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset(int to = -1) {
        if (fd >= 0)
            ::close(fd);
        fd = to;
    }
};

struct FreeBuffer {
    void operator()(char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<char[], FreeBuffer>;
Buffer alignedBuffer() {
    return Buffer(static_cast<char*>(std::aligned_alloc(kAlign, kChunk)));
}

QString errorText(int error, const QString& folder) {
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("The drive at %1 is full").arg(folder);
    if (error == EIO || error == ENODEV || error == ENXIO || error == ENOENT)
        return QStringLiteral("The drive at %1 was removed or cannot be written").arg(folder);
    return QStringLiteral("Writing to %1 failed: %2")
        .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
}

// Reads up to size bytes at offset; answers how many (fewer only at the end of the file), -1 on error.
qint64 readAt(int fd, char* buffer, qint64 size, qint64 offset) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// Answers 0, or the errno of the failed write.
int writeAll(int fd, const char* buffer, qint64 size) {
    for (qint64 written = 0; written < size;) {
        const ssize_t w = ::write(fd, buffer + written, size_t(size - written));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? errno : ENOSPC;
        written += w;
    }
    return 0;
}

// The copy as the drive holds it: read with O_DIRECT past the page cache where the file system
// allows it, else after dropping the cached pages of each range.
class ReadBack {
public:
    bool open(const QString& path) {
        m_path = QFile::encodeName(path);
        m_fd.reset(::open(m_path.constData(), O_RDONLY | O_DIRECT | O_CLOEXEC));
        m_direct = m_fd.fd >= 0;
        if (!m_direct)
            m_fd.reset(::open(m_path.constData(), O_RDONLY | O_CLOEXEC));
        return m_fd.fd >= 0 && m_buffer;
    }
    // Reads back [offset, offset + size) (offset a multiple of the chunk); 0 when it matches expected,
    // else the errno of the read, or -1 when the bytes differ.
    int compare(qint64 offset, const char* expected, qint64 size) {
        qint64 got = -1;
        if (m_direct) {
            got = readAt(m_fd.fd, m_buffer.get(), (size + kAlign - 1) / kAlign * kAlign, offset);
            if (got < 0 && errno == EINVAL) { // accepted at open, refused at read (some FUSE drives)
                m_direct = false;
                m_fd.reset(::open(m_path.constData(), O_RDONLY | O_CLOEXEC));
            }
        }
        if (!m_direct) {
            ::posix_fadvise(m_fd.fd, offset, size, POSIX_FADV_DONTNEED);
            got = readAt(m_fd.fd, m_buffer.get(), size, offset);
        }
        if (got < 0)
            return errno ? errno : EIO;
        return got >= size && std::memcmp(m_buffer.get(), expected, size_t(size)) == 0 ? 0 : -1;
    }

private:
    QByteArray m_path;
    Fd m_fd;
    bool m_direct = false;
    Buffer m_buffer = alignedBuffer();
};

// Waits until the drive has the range (not only the page cache). Where the file system cannot
// write back a range alone, the whole file is synced.
int waitUntilWritten(int fd, qint64 offset, qint64 size) {
    if (::sync_file_range(fd, offset, size,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) ==
        0)
        return 0;
    if (errno != EINVAL && errno != ESPIPE && errno != ENOSYS)
        return errno;
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

// The chunks on their way from the writer to the read-back: the writer fills a slot, the verifier
// frees it once the drive gave the same bytes back.
class Pipeline {
public:
    explicit Pipeline(qint64 chunks) : m_chunks(chunks) {}

    // The writer: waits for the slot of this chunk; false once a read-back failed.
    bool waitForSlot(qint64 chunk) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || chunk < m_checked + kSlots; });
        return !m_failed;
    }
    void written(qint64 chunk) {
        std::lock_guard lock(m_mutex);
        m_written = chunk + 1;
        m_changed.notify_all();
    }
    // Waits until every chunk is read back; false when one failed.
    bool waitUntilAllChecked() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || m_checked == m_chunks; });
        return !m_failed;
    }
    qint64 checked() {
        std::lock_guard lock(m_mutex);
        return m_checked;
    }

    // The verifier: the next chunk written and not yet read back; false when asked to stop.
    bool next(std::stop_token stop, qint64* chunk) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait(lock, stop, [&] { return m_checked < m_written; }))
            return false;
        *chunk = m_checked;
        return true;
    }
    void checkedOne(bool ok) {
        std::lock_guard lock(m_mutex);
        ok ? ++m_checked : m_failed = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    const qint64 m_chunks;
    qint64 m_written = 0;
    qint64 m_checked = 0;
    bool m_failed = false;
};

// Writes the source into out and reads every chunk back from the drive, on a second thread, while
// later chunks are written. Answers "" or what went wrong.
QString writeAndReadBack(int in, const QString& source, int out, const QString& partial, qint64 size,
                         const QString& destFolder, const std::function<void(double)>& progress,
                         const std::atomic<bool>* cancel) {
    ReadBack readBack;
    if (!readBack.open(partial))
        return errorText(errno ? errno : EIO, destFolder);
    const qint64 chunks = (size + kChunk - 1) / kChunk;
    std::vector<Buffer> ring;
    for (qint64 i = 0; i < std::min(chunks, kSlots); ++i)
        ring.push_back(alignedBuffer());
    auto slot = [&](qint64 chunk) { return ring[size_t(chunk % kSlots)].get(); };
    auto length = [&](qint64 chunk) { return std::min(kChunk, size - chunk * kChunk); };

    Pipeline pipeline(chunks);
    QString readBackProblem; // the verifier's, read only after it failed or ended
    std::jthread verifier([&](std::stop_token stop) {
        qint64 chunk = 0;
        while (pipeline.next(stop, &chunk)) {
            const qint64 offset = chunk * kChunk, n = length(chunk);
            int error = waitUntilWritten(out, offset, n);
            if (!error)
                error = readBack.compare(offset, slot(chunk), n);
            if (error > 0)
                readBackProblem = errorText(error, destFolder);
            else if (error < 0)
                readBackProblem = QStringLiteral("The copy on %1 differs from the movie").arg(destFolder);
            pipeline.checkedOne(error == 0);
            if (error)
                return;
        }
    });
    auto report = [&](qint64 written) {
        if (progress && size > 0)
            progress(double(written + std::min(size, pipeline.checked() * kChunk)) / double(2 * size));
    };

    for (qint64 chunk = 0; chunk < chunks; ++chunk) {
        if (!pipeline.waitForSlot(chunk))
            break;
        const qint64 offset = chunk * kChunk, n = length(chunk);
        if (readAt(in, slot(chunk), n, offset) != n)
            return QStringLiteral("Cannot read %1").arg(source);
        if (const int error = writeAll(out, slot(chunk), n))
            return errorText(error, destFolder);
        // The drive starts on it now instead of at the sync.
        ::sync_file_range(out, offset, n, SYNC_FILE_RANGE_WRITE);
        pipeline.written(chunk);
        if (cancel && cancel->load())
            return QStringLiteral("Cancelled");
        report(offset + n);
    }
    if (!pipeline.waitUntilAllChecked()) {
        verifier.join();
        return readBackProblem;
    }
    report(size);
    return {};
}

} // namespace

QString destinationFolder(const QString& driveRoot, const QString& destSubFolder) {
    const QString sub = QDir::cleanPath("/" + destSubFolder);
    if (sub.split('/').contains(".."))
        return {};
    return QDir::cleanPath(driveRoot + sub);
}

FlashCopyResult copyAndVerify(const QString& source, const QString& destFolder,
                              const std::function<void(double)>& progress, const std::atomic<bool>* cancel) {
    FlashCopyResult result;
    Fd in;
    in.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        result.message = QStringLiteral("Cannot read %1").arg(source);
        return result;
    }
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const qint64 size = QFileInfo(source).size();
    if (!QDir().mkpath(destFolder)) {
        result.message = errorText(errno ? errno : EIO, destFolder);
        return result;
    }
    const QString name = QFileInfo(source).fileName();
    const QString partial = destFolder + "/." + name + ".part";
    Fd out;
    out.fd = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0) {
        result.message = errorText(errno, destFolder);
        return result;
    }
    auto fail = [&](const QString& message) {
        result.message = message;
        ::unlink(QFile::encodeName(partial).constData());
        return result;
    };
    // A drive too small says so at once rather than after most of the writing.
    if (size > 0 && ::fallocate(out.fd, 0, 0, size) != 0 && (errno == ENOSPC || errno == EDQUOT))
        return fail(errorText(errno, destFolder));
    QString problem = writeAndReadBack(in.fd, source, out.fd, partial, size, destFolder, progress, cancel);
    // The file's size, and the drive's own cache.
    if (problem.isEmpty() && ::fdatasync(out.fd) != 0)
        problem = errorText(errno, destFolder);
    if (!problem.isEmpty())
        return fail(problem);
    const QString final = createSafeFilePathFromBase(destFolder + "/" + name);
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(final).constData()) != 0)
        return fail(errorText(errno, destFolder));
    const int folderFd =
        ::open(QFile::encodeName(destFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    if (progress)
        progress(1.0);
    result.ok = true;
    result.path = final;
    return result;
}
