#include "descriptorfile_p.h"

#include "largefile_p.h"

#include <QtCore/QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

qint64 VellPublicPrivate::openRegularFile(const QString &path, QFile &file, QIODevice::OpenMode mode)
{
    // The system would read the path only up to the NUL: another file.
    if (path.contains(QChar(0)))
        return -1;
    // Qt's resources are read by QFile alone; they are never FIFOs or devices.
    if (path.startsWith(QLatin1Char(':'))) {
        file.setFileName(path);
        return file.open(mode) && file.size() <= MaxDescriptorBytes ? file.size() : -1;
    }
#ifdef Q_OS_UNIX
    // O_NONBLOCK lets a FIFO open at once; fstat on the descriptor then
    // judges the very file that was opened. It has no effect on a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxDescriptorBytes
        || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return -1;
    }
    return st.st_size;
#else
    // Not checked against a swap between the test and the open; Windows has
    // no FIFOs in the file name space.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxDescriptorBytes)
        return -1;
    file.setFileName(path);
    return file.open(mode) ? info.size() : -1;
#endif
}

QString VellPublicPrivate::cannotOpen(const QString &path)
{
    return QStringLiteral("cannot open the file: %1").arg(path);
}
