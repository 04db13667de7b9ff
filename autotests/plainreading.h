#ifndef PLAINREADING_H
#define PLAINREADING_H

// The plain reading of a project file: GetDBTypeByFile's algorithm as it
// reads in a few lines of Qt, with nothing guarded. The reference of the
// differential test and fuzz target, which run it with inChild(), where a
// crash does no harm (POSIX; elsewhere only the reading itself).

#include "vellpublic.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define PLAINREADING_LEAK_CHECKED
#endif
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace PlainReading
{

// The DB type of the XML descriptor @p document, parsed or not.
inline int xmlDBType(const QDomDocument &document)
{
    const QDomElement project = document.documentElement();
    if (project.tagName() != QLatin1String("Project"))
        return 0;
    const QDomElement type
        = project.firstChildElement(QStringLiteral("ProjectInfo")).firstChildElement(QStringLiteral("ProjectType"));
    return type.text().compare(QLatin1String("TESSARO"), Qt::CaseInsensitive) == 0 ? 28 : 0;
}

// Reads the XML descriptor at @p path into @p document; false if it is not
// well-formed to the DOM parser.
inline bool readXml(const QString &path, QDomDocument &document)
{
    QFile file(path);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 5's setContent switches text mode off and reads the bytes as they
    // are; Qt 6's leaves it on, which drops every CR byte before decoding.
    // Both read the bytes as they are.
    if (!file.open(QIODevice::ReadOnly))
#else
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
#endif
        return false;
    QString message;
    int line = 0;
    int column = 0;
    return document.setContent(&file, false, &message, &line, &column);
}

// QJsonDocument::fromJson of @p bytes. Qt 5's parser leaks the values it
// drops of a repeated name; those leaks are Qt's.
inline QJsonDocument parseJson(const QByteArray &bytes, QJsonParseError *error = nullptr)
{
#ifdef PLAINREADING_LEAK_CHECKED
    __lsan::ScopedDisabler leaksOfQt;
#endif
    return QJsonDocument::fromJson(bytes, error);
}

// The DB type of a JSON descriptor whose file gives @p bytes in text mode.
inline int jsonDBType(const QByteArray &bytes)
{
    const QJsonObject data = parseJson(bytes).object().value(QLatin1String("data")).toObject();
    const QString subject = data.value(QLatin1String("subject")).toString().toUpper();
    if (data.isEmpty() || subject.isEmpty())
        return 0;
    return QPublicData::Instance()->GetProjectJsonDBType(subject);
}

inline int dbType(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toUpper();
    if (suffix == QLatin1String("XML")) {
        QDomDocument document;
        return readXml(path, document) ? xmlDBType(document) : 0;
    }
    if (suffix == QLatin1String("JSON")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return 0;
        return jsonDBType(file.readAll());
    }
    return QPublicData::Instance()->GetProjectDBType(suffix);
}

// A reading's answer, and the reason that came with a 0, if any.
struct Reading
{
    int dbType = 0;
    QString reason;
};

// Answers of inChild() besides the child's own.
constexpr int Crashed = -1;
constexpr int TimedOut = -2;

// What a child cost: its peak resident memory beyond what it shared with
// the parent when it started, and its processor time.
struct ChildCost
{
    qint64 peakBytes = 0;
    qint64 milliseconds = 0;
};

#ifdef Q_OS_UNIX
// Limits the process to what it has mapped now and @p bytes more.
inline void limitAddressSpace(rlim_t bytes)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        ::_exit(254);
    const rlim_t mapped = rlim_t(statm.readAll().split(' ').value(0).toLongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
    const rlimit space = {mapped + bytes, mapped + bytes};
    ::setrlimit(RLIMIT_AS, &space);
}

// In a child that may crash or be stopped by its alarm: the signal is the
// answer. QtTest's handlers would start a debugger on the child instead,
// which under the child's address-space cap may never finish, and the test
// would hang on it.
inline void restoreDefaultSignals()
{
    for (const int signal : {SIGABRT, SIGALRM, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTERM, SIGXCPU})
        std::signal(signal, SIG_DFL);
}

inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// @p reading of @p path in a child process, on a thread with @p stackBytes
// of stack (512 MB unless told), for @p seconds and, outside the sanitizers
// (which reserve far more), with @p spaceBytes of address space beyond what
// the child has mapped (3 GiB in all unless told). Gives the child's result,
// 0 to 255, or Crashed or TimedOut; @p cost, if given, what the child cost.
inline int inChild(int (*reading)(const QString &), const QString &path, unsigned seconds = 60,
    size_t stackBytes = size_t(512) << 20, rlim_t spaceBytes = 0, ChildCost *cost = nullptr)
{
    std::fflush(nullptr);
    const qint64 shared = residentBytes();
    const pid_t child = ::fork();
    if (child < 0)
        return Crashed;
    if (child == 0) {
        // A crash is an answer here, not worth a core dump.
        const rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        restoreDefaultSignals();
#ifndef VELLPUBLIC_SANITIZED
        if (spaceBytes != 0) {
            limitAddressSpace(spaceBytes);
        } else {
            const rlimit space = {rlim_t(3) << 30, rlim_t(3) << 30};
            ::setrlimit(RLIMIT_AS, &space);
        }
#endif
        ::alarm(seconds);
        struct Call
        {
            int (*reading)(const QString &);
            const QString &path;
            int result;
        } call {reading, path, 0};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stackBytes);
        pthread_t thread;
        const auto run = [](void *argument) -> void * {
            Call *call = static_cast<Call *>(argument);
            call->result = call->reading(call->path);
            return nullptr;
        };
        if (pthread_create(&thread, &attributes, run, &call) != 0 || pthread_join(thread, nullptr) != 0)
            ::_exit(255);
        ::_exit(call.result);
    }
    int status = 0;
    rusage usage = {};
    if (::wait4(child, &status, 0, &usage) != child)
        return Crashed;
    if (cost) {
        cost->peakBytes = qMax<qint64>(0, qint64(usage.ru_maxrss) * 1024 - shared);
        cost->milliseconds = (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    }
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? TimedOut : Crashed;
    return WEXITSTATUS(status);
}

// Writes all of @p bytes to @p fd; false if it could not.
inline bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// @p reading of @p path as inChild() runs it, with the reason that the
// child's reading gave beside its answer.
inline Reading inChildWithReason(Reading (*reading)(const QString &), const QString &path, unsigned seconds = 60,
    size_t stackBytes = size_t(512) << 20, rlim_t spaceBytes = 0, ChildCost *cost = nullptr)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {Crashed, QStringLiteral("no pipe")};
    // The reason goes through a pipe that the child writes only as it ends:
    // a short text, which the pipe's buffer holds.
    static int reasonFd = -1;
    static Reading (*childReading)(const QString &) = nullptr;
    reasonFd = pipe[1];
    childReading = reading;
    const auto run = [](const QString &p) {
        const Reading answer = childReading(p);
        writeAll(reasonFd, answer.reason.left(1000).toUtf8());
        return answer.dbType;
    };
    Reading answer;
    answer.dbType = inChild(run, path, seconds, stackBytes, spaceBytes, cost);
    ::close(pipe[1]);
    QByteArray text;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        text.append(buffer, int(qMax<ssize_t>(n, 0)));
    ::close(pipe[0]);
    answer.reason = QString::fromUtf8(text);
    return answer;
}

// The plain reading in a child that stays, for many files one after
// another: forked once, it reads each path sent to it on a thread with a
// large stack and answers on a pipe. A file on which it crashes or takes
// longer than its time is answered Crashed or TimedOut, and the next
// file gets a new child. Fork it before the process holds much, since the
// child keeps a copy of what the parent had.
class Server
{
public:
    explicit Server(int (*reading)(const QString &) = dbType, int milliseconds = 10000)
        : m_reading(reading)
        , m_milliseconds(milliseconds)
    {
    }
    ~Server() { stop(); }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    int read(const QString &path)
    {
        if (m_child <= 0 && !start())
            return Crashed;
        if (!writeAll(m_toChild, QFile::encodeName(path) + '\n'))
            return stop(Crashed);
        QByteArray line;
        pollfd fromChild = {m_fromChild, POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&fromChild, 1, m_milliseconds);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return stop(TimedOut);
            char c;
            const ssize_t n = ::read(m_fromChild, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return stop(Crashed);
            if (c == '\n')
                return line.toInt();
            line += c;
        }
    }

    // Forks the child now, not at the first read().
    bool start()
    {
        if (m_child > 0)
            return true;
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        std::fflush(nullptr);
        m_child = ::fork();
        if (m_child == 0) {
            const rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            restoreDefaultSignals();
#ifndef VELLPUBLIC_SANITIZED
            const rlimit space = {rlim_t(3) << 30, rlim_t(3) << 30};
            ::setrlimit(RLIMIT_AS, &space);
#endif
            ::close(toChild[1]);
            ::close(fromChild[0]);
            serve(toChild[0], fromChild[1], m_reading);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (m_child < 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return false;
        }
        m_toChild = toChild[1];
        m_fromChild = fromChild[0];
        return true;
    }

private:
    int stop(int answer = 0)
    {
        if (m_child > 0) {
            ::close(m_toChild);
            ::close(m_fromChild);
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        m_child = -1;
        return answer;
    }

    // The child: one path a line in, one answer a line out, until the
    // parent closes its end.
    static void serve(int in, int out, int (*reading)(const QString &))
    {
        struct Loop
        {
            int in, out;
            int (*reading)(const QString &);
        } loop {in, out, reading};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, size_t(512) << 20);
        pthread_t thread;
        const auto run = [](void *argument) -> void * {
            const Loop *loop = static_cast<Loop *>(argument);
            QByteArray line;
            char c;
            ssize_t n;
            while ((n = ::read(loop->in, &c, 1)) > 0 || (n < 0 && errno == EINTR)) {
                if (n < 0)
                    continue;
                if (c != '\n') {
                    line += c;
                    continue;
                }
                const int answer = loop->reading(QFile::decodeName(line));
                line.clear();
                if (!writeAll(loop->out, QByteArray::number(answer) + '\n'))
                    break;
            }
            return nullptr;
        };
        if (pthread_create(&thread, &attributes, run, &loop) == 0)
            pthread_join(thread, nullptr);
    }

    int (*m_reading)(const QString &);
    int m_milliseconds;
    pid_t m_child = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
};

#endif // Q_OS_UNIX

} // namespace PlainReading

#endif // PLAINREADING_H
