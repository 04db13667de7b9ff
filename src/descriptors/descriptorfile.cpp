#include "descriptorfile_p.h"

#include "largefile_p.h"
#include "nativepath_p.h"
#include "vellpublic_p.h"

#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace VellPublicPrivate;

namespace
{

#ifdef Q_OS_UNIX
QString notRegular(mode_t mode)
{
    const char *kind = S_ISDIR(mode)     ? "a folder"
        : S_ISFIFO(mode)                 ? "a FIFO"
        : S_ISSOCK(mode)                 ? "a socket"
        : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                         : "a special file";
    return QLatin1String(kind) + QLatin1String(", not a regular file");
}

// Opens @p native if it is a regular file of at most @p maxBytes (-1: any
// size) once links are followed: its descriptor and @p size, or -1 and the
// reason.
int openRegularFd(const NativePath &native, QString *reason, qint64 maxBytes, qint64 &size)
{
    // O_NONBLOCK lets a FIFO open at once; fstat on the descriptor then
    // judges the very file that was opened. It has no effect on a regular file.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        explain(reason, [&] { return cannotOpen(qt_error_string(error)); });
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        explain(reason, [&] { return cannotOpen(qt_error_string(error)); });
    } else if (!S_ISREG(st.st_mode)) {
        explain(reason, [&] { return cannotOpen(notRegular(st.st_mode)); });
    } else if (maxBytes >= 0 && st.st_size > maxBytes) {
        explain(reason, [&] { return largerThan(maxBytes); });
    } else {
        size = st.st_size;
        return fd;
    }
    ::close(fd);
    return -1;
}
#endif

// Drops the CR bytes of @p size bytes at @p bytes, as QIODevice's text mode
// does when it reads: the bytes left. Eight at a time where none is a CR;
// copied forwards, never ahead of what is still to be read.
int dropCarriageReturns(char *bytes, int size)
{
    char *out = static_cast<char *>(std::memchr(bytes, '\r', size_t(size)));
    if (!out)
        return size;
    const char *in = out;
    const char *end = bytes + size;
    while (end - in >= 8) {
        const quint64 x = qFromLittleEndian<quint64>(in);
        const quint64 cr = hasZeroByte(x ^ 0x0d0d0d0d0d0d0d0dull);
        if (cr == 0) {
            qToLittleEndian(x, out);
            out += 8;
            in += 8;
            continue;
        }
        for (const char *first = in + qCountTrailingZeroBits(cr) / 8; in < first;)
            *out++ = *in++;
        ++in;
    }
    for (; in < end; ++in) {
        if (*in != '\r')
            *out++ = *in;
    }
    return int(out - bytes);
}

} // namespace

#ifdef Q_OS_UNIX
int VellPublicPrivate::openRegularDescriptor(const QString &path, QString *reason, qint64 maxBytes, qint64 &size)
{
    NativePath native;
    if (!toNativePath(path, native, reason))
        return -1;
    return openRegularFd(native, reason, maxBytes, size);
}
#endif

qint64 VellPublicPrivate::openRegularFile(
    const QString &path, QFile &file, QIODevice::OpenMode mode, QString *reason, qint64 maxBytes)
{
    // Encoded once: a NUL, or a character that the file-name encoding drops
    // or changes, would open another file.
    NativePath native;
    if (!toNativePath(path, native, reason))
        return -1;
    const auto refused = [&](qint64 size) {
        if (maxBytes < 0 || size <= maxBytes)
            return false;
        explain(reason, [&] { return largerThan(maxBytes); });
        return true;
    };
    // Qt's resources are read by QFile alone; they are never FIFOs or devices.
    if (path.startsWith(QLatin1Char(':'))) {
        file.setFileName(path);
        if (!file.open(mode)) {
            explain(reason, [&] { return cannotOpen(file.errorString()); });
            return -1;
        }
        if (refused(file.size())) {
            file.close();
            return -1;
        }
        return file.size();
    }
#ifdef Q_OS_UNIX
    qint64 size = 0;
    const int fd = openRegularFd(native, reason, maxBytes, size);
    if (fd < 0)
        return -1;
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return size;
    explain(reason, [&] { return cannotOpen(file.errorString()); });
    ::close(fd);
    return -1;
#else
    // Not checked against a swap between the test and the open; Windows has
    // no FIFOs in the file name space. Only a file is opened: a device name
    // would open the device.
    const QFileInfo info(native);
    if (!info.isFile()) {
        explain(reason, [&] {
            return cannotOpen(info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
        });
        return -1;
    }
    if (refused(info.size()))
        return -1;
    file.setFileName(native);
    if (!file.open(mode)) {
        explain(reason, [&] { return cannotOpen(file.errorString()); });
        return -1;
    }
    return info.size();
#endif
}

VellPublicPrivate::DescriptorBlocks::DescriptorBlocks() = default;

VellPublicPrivate::DescriptorBlocks::~DescriptorBlocks()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

bool VellPublicPrivate::DescriptorBlocks::open(const QString &path, QIODevice::OpenMode mode, QString *reason)
{
    m_text = mode & QIODevice::Text;
#ifdef Q_OS_UNIX
    if (!path.startsWith(QLatin1Char(':'))) {
        qint64 size = 0;
        m_fd = openRegularDescriptor(path, reason, MaxDescriptorBytes, size);
        if (m_fd < 0)
            return false;
        m_left = size > 0 ? size : -1;
        m_size = size;
        return true;
    }
#endif
    m_file.reset(new QFile);
    m_size = openRegularFile(path, *m_file, mode, reason);
    return m_size >= 0;
}

int VellPublicPrivate::DescriptorBlocks::read(char *buffer, int capacity, QString *reason)
{
    const auto tooLarge = [&] {
        explain(reason, [] { return largerThan(MaxDescriptorBytes); });
        return -1;
    };
    // One byte more than the bound tells a file that ends at the bound from
    // a longer one.
    const auto wanted = [&] { return qMin<qint64>(capacity, MaxDescriptorBytes - m_read + 1); };
    qint64 count = 0;
    if (m_file) {
        count = m_file->read(buffer, wanted());
        if (count < 0) {
            explain(reason, [&] { return cannotOpen(m_file->errorString()); });
            return -1;
        }
        m_read += count;
        if (m_read > MaxDescriptorBytes)
            return tooLarge();
    }
#ifdef Q_OS_UNIX
    // A block of CR bytes alone is no end.
    while (!m_file && count == 0 && m_left != 0) {
        count = ::read(m_fd, buffer, size_t(m_left < 0 ? wanted() : qMin(wanted(), m_left)));
        if (count < 0) {
            const int error = errno;
            if (error == EINTR) {
                count = 0;
                continue;
            }
            explain(reason, [&] { return cannotOpen(qt_error_string(error)); });
            return -1;
        }
        m_left = count == 0 ? 0 : m_left < 0 ? -1 : m_left - count;
        m_read += count;
        if (m_read > MaxDescriptorBytes)
            return tooLarge();
        if (m_text)
            count = dropCarriageReturns(buffer, int(count));
    }
#endif
    return int(count);
}

QString VellPublicPrivate::cannotOpen(const QString &error)
{
    return QStringLiteral("cannot open the file: %1").arg(error);
}

QString VellPublicPrivate::largerThan(qint64 maxBytes)
{
    return QStringLiteral("refused: larger than %1 bytes").arg(maxBytes);
}
