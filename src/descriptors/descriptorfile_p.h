#ifndef DESCRIPTORFILE_P_H
#define DESCRIPTORFILE_P_H

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <memory>

namespace VellPublicPrivate
{

// Larger descriptors are refused: by the size the system reports at the
// open, and by the bytes read (DescriptorBlocks).
constexpr qint64 MaxDescriptorBytes = qint64(1) << 30;

// Descriptors are read in blocks of this size, front to back, once.
constexpr int DescriptorBlockBytes = 64 * 1024;

// Eight bytes tested at once: nonzero if a byte of @p v is zero, and then
// the high bit of the lowest zero byte is set (those above may be wrong).
constexpr quint64 hasZeroByte(quint64 v)
{
    return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

// Opens @p path for reading only if it is a regular file once links are
// followed (a FIFO would block the open, a device would never end) and the
// system gives it no more than @p maxBytes (-1: any size; /proc and /sys
// report 0 or a false size, so a reader that must bound what it holds
// counts the bytes it reads). Gives the size the system reports, or -1 if
// it was not opened; then @p reason, when given, says why.
qint64 openRegularFile(
    const QString &path, QFile &file, QIODevice::OpenMode mode, QString *reason, qint64 maxBytes = MaxDescriptorBytes);

#ifdef Q_OS_UNIX
// The same, but the file is handed over as its POSIX file descriptor, which
// the caller closes, and its @p size; -1 if it was not opened. A reader that
// reads the file once in blocks spares QFile's own calls. Qt's resources
// (":...") open only in a QFile.
int openRegularDescriptor(const QString &path, QString *reason, qint64 maxBytes, qint64 &size);
#endif

// A descriptor read front to back, once, in blocks, with the bytes that
// QFile would give in the same mode: in text mode QIODevice drops every CR
// byte, on every platform, in Qt 5 and 6 alike, and so does this. A regular
// file is read on POSIX with the system's own calls, which cost a fraction of
// QFile's for the small files descriptors are; elsewhere, and for Qt's
// resources, through QFile. What the system reports of the size only ends
// the reading early, as QIODevice::readAll does: files in /proc report 0, so
// the bytes read are counted against MaxDescriptorBytes.
class DescriptorBlocks
{
public:
    DescriptorBlocks();
    ~DescriptorBlocks();
    DescriptorBlocks(const DescriptorBlocks &) = delete;
    DescriptorBlocks &operator=(const DescriptorBlocks &) = delete;

    // Opens @p path as openRegularFile() does, for reading in @p mode
    // (QIODevice::ReadOnly, with QIODevice::Text or not): false if it was not
    // opened, and then @p reason, when given, says why.
    bool open(const QString &path, QIODevice::OpenMode mode, QString *reason);

    // Reads the next block, at most @p capacity bytes (DescriptorBlockBytes
    // is the block) into @p buffer: the bytes read, 0 at the end of the
    // file, or -1 if reading failed or more than MaxDescriptorBytes can be
    // read; then @p reason, when given, says why.
    int read(char *buffer, int capacity, QString *reason);

    // What the system reported of the size at the open (0 for most files in
    // /proc); a file may grow.
    qint64 size() const { return m_size; }

private:
    bool m_text = false;
    // A regular file on POSIX: its descriptor, and the bytes left of the
    // size it reported (-1: none reported, read to the end).
    int m_fd = -1;
    qint64 m_left = -1;
    qint64 m_read = 0;
    qint64 m_size = 0;
    std::unique_ptr<QFile> m_file;
};

// The reason for a descriptor that could not be opened, with the system's
// error text; the caller names the path.
QString cannotOpen(const QString &error);

// The reason for a descriptor refused for its size.
QString largerThan(qint64 maxBytes);

// The descriptor readers of GetDBTypeByFile; @p reason as in vellpublic_p.h.
int dbTypeByJsonFile(const QString &path, QString *reason, QString *subject);
int dbTypeByXmlFile(const QString &path, QString *reason);

} // namespace VellPublicPrivate

#endif // DESCRIPTORFILE_P_H
