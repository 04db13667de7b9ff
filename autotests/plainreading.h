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

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstdio>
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
        const QJsonObject data
            = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("data")).toObject();
        const QString subject = data.value(QLatin1String("subject")).toString().toUpper();
        if (data.isEmpty() || subject.isEmpty())
            return 0;
        return QPublicData::Instance()->GetProjectJsonDBType(subject);
    }
    return QPublicData::Instance()->GetProjectDBType(suffix);
}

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

#endif // Q_OS_UNIX

} // namespace PlainReading

#endif // PLAINREADING_H
