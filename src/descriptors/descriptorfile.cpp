#include "descriptorfile_p.h"

#include "largefile_p.h"
#include "vellpublic_p.h"

#include <QtCore/QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
#endif

} // namespace

qint64 VellPublicPrivate::openRegularFile(
    const QString &path, QFile &file, QIODevice::OpenMode mode, QString *reason, qint64 maxBytes)
{
    // The system would read the path only up to the NUL: another file.
    if (path.contains(QChar(0))) {
        explain(reason, [] { return QStringLiteral("the path holds a NUL"); });
        return -1;
    }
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
    // O_NONBLOCK lets a FIFO open at once; fstat on the descriptor then
    // judges the very file that was opened. It has no effect on a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    } else if (!refused(st.st_size)) {
        if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
            return st.st_size;
        explain(reason, [&] { return cannotOpen(file.errorString()); });
    }
    ::close(fd);
    return -1;
#else
    // Not checked against a swap between the test and the open; Windows has
    // no FIFOs in the file name space. Only a file is opened: a device name
    // would open the device.
    const QFileInfo info(path);
    if (!info.isFile()) {
        explain(reason, [&] {
            return cannotOpen(info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
        });
        return -1;
    }
    if (refused(info.size()))
        return -1;
    file.setFileName(path);
    if (!file.open(mode)) {
        explain(reason, [&] { return cannotOpen(file.errorString()); });
        return -1;
    }
    return info.size();
#endif
}

bool VellPublicPrivate::readAtMost(QFile &file, qint64 maxBytes, QByteArray &bytes, QString *reason)
{
    // In blocks of a size that /proc files such as pagemap, which take only
    // whole entries, can be read in; one block more than allowed tells a file
    // that is too large from one that fits. Untouched pages cost nothing.
    constexpr qint64 block = 64 * 1024;
    Q_ASSERT(maxBytes >= 0 && maxBytes < qint64(INT_MAX) - block);
    bytes.resize(int(maxBytes + block));
    qint64 size = 0;
    qint64 count = 0;
    while (size <= maxBytes && (count = file.read(bytes.data() + size, block)) > 0)
        size += count;
    if (count < 0) {
        bytes.clear();
        explain(reason, [&] { return cannotOpen(file.errorString()); });
        return false;
    }
    if (size > maxBytes) {
        bytes.clear();
        explain(reason, [&] { return largerThan(maxBytes); });
        return false;
    }
    bytes.resize(int(size));
    return true;
}

QString VellPublicPrivate::cannotOpen(const QString &error)
{
    return QStringLiteral("cannot open the file: %1").arg(error);
}

QString VellPublicPrivate::largerThan(qint64 maxBytes)
{
    return QStringLiteral("refused: larger than %1 bytes").arg(maxBytes);
}
