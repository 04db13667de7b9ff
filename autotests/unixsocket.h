#ifndef UNIXSOCKET_H
#define UNIXSOCKET_H

// A Unix-domain socket file: an entry that is neither a file, a folder, a
// link nor a FIFO, for the tests of what the library leaves alone.

#include <QByteArray>

#include <cstddef>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Binds a socket to @p path and closes it; the socket file stays. False when
// the path is too long for a socket address or the bind fails.
inline bool makeUnixSocket(const QByteArray &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    qstrcpy(address.sun_path, path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

#endif // UNIXSOCKET_H
