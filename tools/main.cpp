// vellpublic: asks the library, from the command line, what it says about
// project files, error ids, DB types, numbers and folders.

#include "commands.h"
#include "texttable.h"

#include <qpublicdata.h>
#include <vellpublic_version.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QtCore/QTextCodec>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
// The first error met while writing to standard output, 0 while there is none.
int outputError = 0;

// Always UTF-8, whatever the locale says.
void write(FILE *stream, const QString &text)
{
    // Encoded once up front, because the count to write is in bytes: a character beyond ASCII
    // takes two to four of them.
    const QByteArray bytes = text.toUtf8();
    // A count below the one asked for means failure. Only standard output sets outputError, since
    // a failed message on standard error has nowhere left to be reported. The first cause is kept,
    // and EIO stands in where errno is 0, so that a failure never looks like success.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) != size_t(bytes.size()) && stream == stdout
        && outputError == 0)
        outputError = errno ? errno : EIO;
}

// Standard output is buffered, so fwrite can succeed while the disk is full and the failure shows
// only at the flush. finishOutput therefore calls this before it decides on the exit status.
void flushOutput()
{
    if (std::fflush(stdout) != 0 && outputError == 0)
        outputError = errno ? errno : EIO;
}

// One form for every message: "vellpublic: TEXT", escaped.
void message(const QString &text)
{
    // The line feed is added after the escaping. One inside the text comes out as \n, so a message
    // stays on one line.
    write(stderr, programName() + QLatin1String(": ") + printable(text) + QLatin1Char('\n'));
}

// A closed standard stream would be taken by the next file that Qt opens
// (its event dispatcher's eventfd, for one), and the answer written there:
// each closed one is held by /dev/null, opened for reading, so that writing
// fails with the system's own error for a closed stream (EBADF).
void holdClosedStandardStreams()
{
#ifdef Q_OS_UNIX
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", O_RDONLY | O_NOCTTY);
        if (held >= 0 && held != fd)
            ::close(held);
    }
#endif
}

// Whether --json stands among the options (before "--"), read before the
// arguments are checked, so that a usage error is answered in JSON as well.
bool asksForJson(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--json") == 0)
            return true;
    }
    return false;
}

// The bytes as they came, printable ASCII as is and the rest as \xHH.
QString escapedBytes(const QByteArray &bytes)
{
    QString text;
    for (const char byte : bytes) {
        // Where char is signed, byte 0xFF would be -1. The cast makes it 255, which prints as
        // \xff.
        const auto b = static_cast<unsigned char>(byte);
        if (b >= 0x20 && b < 0x7F)
            text += QLatin1Char(byte);
        else
            text += QStringLiteral("\\x%1").arg(int(b), 2, 16, QLatin1Char('0'));
    }
    return text;
}

// An argument whose bytes do not come back from QFile::encodeName names
// another file than the one given: "a\xff" and "a\xef\xbf\xbd" both decode
// to "a" and U+FFFD. Returns the first such argument's index, or 0.
int firstArgumentNotUtf8(int argc, char **argv)
{
#ifdef Q_OS_UNIX
    // Starts after the program's own name, which also frees index 0 to mean "none".
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        if (QFile::encodeName(QFile::decodeName(bytes)) != bytes)
            return i;
    }
#else
    Q_UNUSED(argc)
    Q_UNUSED(argv)
#endif
    return 0;
}

QString usageLine(const Command &command)
{
    // Trimming drops the space left behind by an empty synopsis.
    return QStringLiteral("%1 %2 %3").arg(programName(), command.name, command.synopsis).trimmed();
}

QString helpText()
{
    const QString help = QStringLiteral("help");
    const QString helpSynopsis = QStringLiteral("[COMMAND]");
    int width = (help + QLatin1Char(' ') + helpSynopsis).size();
    for (const Command &command : commands())
        width = qMax(width, int((command.name + QLatin1Char(' ') + command.synopsis).size()));
    QString list;
    const auto addCommand = [&](const QString &name, const QString &synopsis, const QString &summary) {
        const QString usage = (name + QLatin1Char(' ') + synopsis).trimmed();
        list += QStringLiteral("  %1  %2\n").arg(usage.leftJustified(width), summary);
    };
    for (const Command &command : commands())
        addCommand(command.name, command.synopsis, command.summary);
    addCommand(help, helpSynopsis, QStringLiteral("this help, or what COMMAND does"));

    return QStringLiteral("Usage: %1 [--json] COMMAND [ARGUMENT...]\n"
                          "  or:  %1 help [COMMAND]\n"
                          "Shows what the VellPublic library says about project files, error ids,\n"
                          "DB types, numbers and folders.\n"
                          "\n"
                          "Commands:\n"
                          "%2"
                          "\n"
                          "Options:\n"
                          "  --json         print one JSON object instead of aligned text\n"
                          "  -h, --help     print this help, or with a command what it does\n"
                          "  -v, --version  print the program's version and the Qt it runs on\n"
                          "  --             end the options: a FILE or DIR may then start with \"-\"\n"
                          "\n"
                          "Options may stand anywhere. For remark, subject and number a negative\n"
                          "number is an argument, not an option. Output is UTF-8 whatever the\n"
                          "locale. Text output escapes control and format characters (\\n, \\t,\n"
                          "\\xHH, \\uHHHH); JSON output writes those from U+007F on as \\uHHHH.\n"
                          "\n"
                          "Where the library gives its neutral answer (0, no row, false, no path),\n"
                          "a line \"%1: WHAT: REASON\" on standard error says why; with\n"
                          "--json the answer has a \"reason\" member instead.\n"
                          "\n"
                          "Exit status:\n"
                          "  0  every argument was answered: each file recognised, each id with a\n"
                          "     row, each DB type with a subject code, the folder made or removed\n"
                          "  1  the library gave its neutral answer for at least one argument\n"
                          "  2  usage error: unknown command or option, missing or extra argument,\n"
                          "     a number that is not one or is out of range, \"-\" as a file name,\n"
                          "     an argument that is not valid UTF-8; nothing was made or removed\n"
                          "  3  the output could not be written (a full disk); a folder made by\n"
                          "     unpack-dir is removed again\n"
                          "\n"
                          "\"%1 help COMMAND\" tells what a command prints.\n"
                          "\n"
                          "Report bugs to <%3>, with what\n"
                          "\"%1 --version\" prints.\n")
        .arg(programName(), list, QStringLiteral(VELLPUBLIC_BUG_REPORT_URL));
}

QString commandHelp(const Command &command)
{
    QString description = command.description;
    // A plain replacement fills in every %1 and leaves other percent signs in the description
    // alone, where arg() would look for further markers.
    description.replace(QLatin1String("%1"), programName());
    return QStringLiteral("Usage: %1\n\n").arg(usageLine(command)) + description;
}

QString versionText()
{
    // qVersion() names the Qt loaded at run time, which can differ from the one compiled against.
    return QStringLiteral("%1 %2 (Qt %3)\n")
        .arg(programName(), QStringLiteral(VELLPUBLIC_VERSION_STRING), QString::fromLatin1(qVersion()));
}

// Filled by parseCommandLine and read by main, which settles what wins when several are set: help,
// then version, then the command.
struct CommandLine
{
    bool json = false;
    bool help = false;
    bool version = false;
    /** The command's name first, then its arguments, as given. */
    QStringList positional;
};

bool isNegativeNumber(const QString &argument)
{
    // A lone "-" is no number, and the length check also keeps at(1) below within the text.
    if (argument.size() < 2 || argument.at(0) != QLatin1Char('-'))
        return false;
    const QChar first = argument.at(1);
    bool isNumber = (first >= QLatin1Char('0') && first <= QLatin1Char('9')) || first == QLatin1Char('.');
    if (!isNumber)
        argument.toDouble(&isNumber); // -inf, -nan
    return isNumber;
}

// Options may stand anywhere before "--". An argument starting with "-"
// that is no option is a number for a command that takes numbers (the
// command then judges it), and an unknown option otherwise.
bool parseCommandLine(const QStringList &arguments, CommandLine &line, QString &error)
{
    bool optionsEnded = false;
    const Command *command = nullptr;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            if (argument == QLatin1String("--"))
                optionsEnded = true;
            else if (argument == QLatin1String("--json"))
                line.json = true;
            else if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
                line.help = true;
            else if (argument == QLatin1String("-v") || argument == QLatin1String("--version"))
                line.version = true;
            else if (command && command->takesNumbers && isNegativeNumber(argument))
                line.positional.append(argument);
            else {
                error = QStringLiteral("unknown option '%1'").arg(argument);
                return false;
            }
            continue;
        }
        if (line.positional.isEmpty())
            command = findCommand(argument);
        line.positional.append(argument);
    }
    return true;
}

void print(const Result &result, bool json)
{
    if (json) {
        const QByteArray bytes = QJsonDocument(result.json).toJson(QJsonDocument::Indented);
        // Escaping comes after serialising. Done on the values before, its backslashes would
        // themselves be escaped by the JSON writer.
        write(stdout, printableJson(QString::fromUtf8(bytes)));
    } else {
        // Written unescaped, since escaping here would also turn the line feeds between rows into
        // \n. Whoever builds the text has to escape the values in it.
        write(stdout, result.text);
        // The answers first, where both streams go to one place.
        flushOutput();
        for (const QString &reason : result.reasons)
            message(reason);
    }
}

// As coreutils do: an answer that did not reach its reader is a failure.
int finishOutput(int status, const QString &madeFolder)
{
    flushOutput();
    if (outputError == 0 && !std::ferror(stdout))
        return status;
    QString text = QStringLiteral("write error: %1").arg(qt_error_string(outputError ? outputError : EIO));
    // Nobody received the path: the folder would stay behind for good.
    if (!madeFolder.isEmpty()) {
        text += QDir().rmdir(madeFolder) ? QStringLiteral("; the folder %1 was removed again").arg(madeFolder)
                                         : QStringLiteral("; the folder %1 stays").arg(madeFolder);
    }
    message(text);
    return ExitOutput;
}

// "PROGRAM: TEXT" and where the usage is, on stderr; with --json also
// {"error": TEXT} on stdout, so that a script reads one object whatever
// happened.
int usageError(const QString &text, bool json)
{
    message(text);
    write(stderr, QStringLiteral("Try '%1 --help'.\n").arg(programName()));
    if (json) {
        const QByteArray bytes
            = QJsonDocument(QJsonObject {{QStringLiteral("error"), text}}).toJson(QJsonDocument::Indented);
        write(stdout, printableJson(QString::fromUtf8(bytes)));
    }
    return finishOutput(ExitUsage, QString());
}
} // namespace

int main(int argc, char **argv)
{
    holdClosedStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(programName());
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLPUBLIC_VERSION_STRING));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Arguments and file names are decoded and encoded as UTF-8 too, as Qt 6
    // always does.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
#endif
    const bool json = asksForJson(argc, argv);
    if (const int bad = firstArgumentNotUtf8(argc, argv))
        return usageError(QStringLiteral("argument '%1' is not valid UTF-8").arg(escapedBytes(argv[bad])), json);

    CommandLine line;
    QString error;
    if (!parseCommandLine(QCoreApplication::arguments(), line, error))
        return usageError(error, json);

    QStringList positional = line.positional;
    const QString name = positional.value(0);
    const bool helpCommand = name == QLatin1String("help");
    if (line.help || helpCommand) {
        // "help COMMAND", "COMMAND --help" and "--help COMMAND" alike.
        const QString topic = positional.value(helpCommand ? 1 : 0);
        if (helpCommand && positional.size() > 2)
            return usageError(QStringLiteral("help: unexpected argument '%1'").arg(positional.at(2)), json);
        const Command *command = findCommand(topic);
        if (!topic.isEmpty() && !command && topic != QLatin1String("help"))
            return usageError(QStringLiteral("unknown command '%1'").arg(topic), json);
        write(stdout, command ? commandHelp(*command) : helpText());
        return finishOutput(ExitAnswered, QString());
    }
    if (line.version) {
        write(stdout, versionText());
        return finishOutput(ExitAnswered, QString());
    }

    if (positional.isEmpty())
        return usageError(QStringLiteral("missing command"), json);
    positional.removeFirst();
    const Command *command = findCommand(name);
    if (!command)
        return usageError(QStringLiteral("unknown command '%1'").arg(name), json);

    // Check everything before the library does anything.
    const Action action = command->parse(positional, error);
    if (!action)
        return usageError(QStringLiteral("%1: %2").arg(name, error), json);

    QPublicData *registry = QPublicData::Instance();
    const Result result = action(registry);
    QPublicData::Destory();

    print(result, line.json);
    return finishOutput(result.status, result.madeFolder);
}
