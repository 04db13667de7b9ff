#ifndef PLAINREADING_H
#define PLAINREADING_H

// The plain reading of a project file: GetDBTypeByFile's algorithm as it
// reads in a few lines of Qt, with nothing guarded. The reference of the
// differential test and fuzz target, which run it with inChild(), where a
// crash does no harm. POSIX only.

#include "vellpublic.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// @p reading of @p path in a child process: 512 MB of stack, @p seconds and,
// outside the sanitizers (which reserve far more), 3 GiB of address space.
// Gives the child's result, 0 to 255, or Crashed or TimedOut.
inline int inChild(int (*reading)(const QString &), const QString &path, unsigned seconds = 60)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return Crashed;
    if (child == 0) {
        // A crash is an answer here, not worth a core dump.
        const rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
#ifndef VELLPUBLIC_SANITIZED
        const rlimit space = {rlim_t(3) << 30, rlim_t(3) << 30};
        ::setrlimit(RLIMIT_AS, &space);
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
        pthread_attr_setstacksize(&attributes, size_t(512) << 20);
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
    if (::waitpid(child, &status, 0) != child)
        return Crashed;
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? TimedOut : Crashed;
    return WEXITSTATUS(status);
}

} // namespace PlainReading

#endif // PLAINREADING_H
