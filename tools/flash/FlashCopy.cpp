#include "tools/flash/FlashCopy.h"

#include "storage/FolderPaths.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kChunk = 8 * 1024 * 1024; // large reads and writes: fewer, longer requests to the drive
// Chunks written ahead of the one being read back: the drive writes those while the older one is
// read, and they stay in memory, so the source is read only once.
constexpr qint64 kLag = 4;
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
    auto fail = [&](int error) {
        result.message = error ? errorText(error, destFolder) : result.message;
        ::unlink(QFile::encodeName(partial).constData());
        return result;
    };
    // A drive too small says so at once rather than after most of the writing.
    if (size > 0 && ::fallocate(out.fd, 0, 0, size) != 0 && (errno == ENOSPC || errno == EDQUOT))
        return fail(errno);
    ReadBack readBack;
    if (!readBack.open(partial))
        return fail(errno ? errno : EIO);

    const qint64 chunks = (size + kChunk - 1) / kChunk;
    std::vector<Buffer> ring;
    for (qint64 i = 0; i < std::min(chunks, kLag + 1); ++i)
        ring.push_back(alignedBuffer());
    auto length = [&](qint64 chunk) { return std::min(kChunk, size - chunk * kChunk); };
    qint64 verified = 0;
    auto report = [&](qint64 written) {
        if (progress && size > 0)
            progress(double(written + verified) / double(2 * size));
    };
    // Whether the chunk on the drive matches what was written; when not, says why.
    auto verify = [&](qint64 chunk) {
        const qint64 offset = chunk * kChunk, n = length(chunk);
        int error = waitUntilWritten(out.fd, offset, n);
        if (!error)
            error = readBack.compare(offset, ring[size_t(chunk % (kLag + 1))].get(), n);
        verified += n;
        if (error > 0)
            result.message = errorText(error, destFolder);
        else if (error < 0)
            result.message = QStringLiteral("The copy on %1 differs from the movie").arg(destFolder);
        return error == 0;
    };
    for (qint64 chunk = 0; chunk < chunks; ++chunk) {
        const qint64 offset = chunk * kChunk, n = length(chunk);
        char* data = ring[size_t(chunk % (kLag + 1))].get();
        if (readAt(in.fd, data, n, offset) != n) {
            result.message = QStringLiteral("Cannot read %1").arg(source);
            return fail(0);
        }
        if (const int error = writeAll(out.fd, data, n))
            return fail(error);
        // The drive starts on it now instead of at the sync.
        ::sync_file_range(out.fd, offset, n, SYNC_FILE_RANGE_WRITE);
        if (chunk >= kLag && !verify(chunk - kLag))
            return fail(0);
        if (cancel && cancel->load()) {
            result.message = "Cancelled";
            return fail(0);
        }
        report(offset + n);
    }
    // The file's size and the drive's own cache, then the chunks still in flight.
    if (::fdatasync(out.fd) != 0)
        return fail(errno);
    for (qint64 chunk = std::max<qint64>(0, chunks - kLag); chunk < chunks; ++chunk) {
        if (!verify(chunk))
            return fail(0);
        report(size);
    }
    const QString final = createSafeFilePathFromBase(destFolder + "/" + name);
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(final).constData()) != 0)
        return fail(errno);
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
