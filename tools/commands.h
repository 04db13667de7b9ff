#ifndef COMMANDS_H
#define COMMANDS_H

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include <functional>

class QPublicData;

/** The program's exit statuses. */
enum ExitStatus {
    /** Every argument got a real answer. */
    ExitAnswered = 0,
    /** The library gave its neutral answer (0, no row, false, empty) for at least one argument. */
    ExitNeutral = 1,
    /** The command line was wrong; nothing was done. */
    ExitUsage = 2,
};

/** What a command found, in both forms the program can print. */
struct Result
{
    QJsonObject json;
    QString text;
    /** A line for stderr in plain mode, when the answer is an absence. */
    QString note;
    ExitStatus status = ExitAnswered;
};

/** A checked command line, ready to run against the registry. */
using Action = std::function<Result(QPublicData *registry)>;

struct Command
{
    QString name;
    /** The arguments, as --help shows them. */
    QString synopsis;
    QString summary;
    /** Checks @p args; on a usage error returns an empty Action and sets @p error. */
    Action (*parse)(const QStringList &args, QString &error);
};

/** Every command, in the order --help lists them. */
const QVector<Command> &commands();

#endif // COMMANDS_H
