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
    /** The answer could not be written to standard output. */
    ExitOutput = 3,
};

/** The program's name, as installed: the Qt 6 build's has a name of its own. */
QString programName();

/** What a command found, in both forms the program can print. */
struct Result
{
    QJsonObject json;
    QString text;
    /**
     * Why an answer is the neutral one, one line each, "WHAT: REASON" with
     * WHAT the file or folder, else the command; for stderr in text mode
     * (JSON output carries them as "reason" members).
     */
    QStringList reasons;
    /** A folder made for the caller, removed again if its path cannot be written. */
    QString madeFolder;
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
    /**
     * What "help NAME" prints below the usage line, in lines of at most 79
     * columns; %1 stands for the program's name.
     */
    QString description;
    /** Whether an argument such as -1 is a number for it, not an option. */
    bool takesNumbers;
    /** Checks @p args; on a usage error returns an empty Action and sets @p error. */
    Action (*parse)(const QStringList &args, QString &error);
};

/** Every command, in the order --help lists them. */
const QVector<Command> &commands();

/** The command named @p name, or nullptr. */
const Command *findCommand(const QString &name);

#endif // COMMANDS_H
