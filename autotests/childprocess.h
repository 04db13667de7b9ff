#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

// Runs part of a test in a child of the test process: a case that changes
// the process (limits, credentials, namespaces, descriptors) or may crash.

#include <functional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace ChildProcess
{

// Runs @p body in a child, which exits with what it returns (its low
// eight bits). Gives the child's wait status, or -1 when the child could
// not be started or waited for.
inline int waitStatus(const std::function<int()> &body)
{
    // What this process has buffered would be written twice otherwise.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        ::_exit(body() & 0xff);
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

// What @p body returned in a child (0 to 255), or -1 when the child could
// not be started or did not exit by itself.
inline int exitCode(const std::function<int()> &body)
{
    const int status = waitStatus(body);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace ChildProcess

#endif // CHILDPROCESS_H
