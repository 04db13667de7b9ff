// vellpublic: asks the library, from the command line, what it says about
// project files, error ids, DB types, numbers and folders.

#include "commands.h"
#include "texttable.h"

#include <qpublicdata.h>
#include <vellpublic_version.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QtCore/QTextCodec>
#endif

#include <algorithm>
#include <cstdio>

namespace
{
// Always UTF-8, whatever the locale says.
void write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int usageError(const QString &message)
{
    write(stderr, QStringLiteral("vellpublic: %1\n").arg(printable(message)));
    return ExitUsage;
}

// The bytes as they came, printable ASCII as is and the rest as \xHH.
QString escapedBytes(const QByteArray &bytes)
{
    QString text;
    for (const char byte : bytes) {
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

QString helpEpilogue()
{
    QString text = QStringLiteral("\nCommands:\n");
    int width = 0;
    for (const Command &command : commands())
        width = qMax(width, int((command.name + QLatin1Char(' ') + command.synopsis).size()));
    for (const Command &command : commands()) {
        const QString usage = (command.name + QLatin1Char(' ') + command.synopsis).trimmed();
        text += QStringLiteral("  %1  %2\n").arg(usage.leftJustified(width), command.summary);
    }
    text += QStringLiteral(
        "\n"
        "Every command takes --json and then prints one JSON object instead of aligned text.\n"
        "Output is UTF-8 whatever the locale. A negative number is an argument, not an option;\n"
        "\"--\" ends the options, for a file whose name starts with \"-\".\n"
        "\n"
        "Exit status:\n"
        "  0  every argument was answered: each file recognised, each id with a row, each DB type\n"
        "     with a subject code, the folder made or removed; tables and number always give 0\n"
        "  1  the library gave its neutral answer for at least one argument: DB type 0, no row\n"
        "     (the fallback text), no subject code, no folder made, the folder not removed\n"
        "  2  usage error: unknown command or option, missing or extra argument, an id, DB type,\n"
        "     value or precision that is not a number, an argument that is not valid UTF-8;\n"
        "     nothing was created or deleted\n"
        "\n"
        "Control characters in text output are escaped (\\n, \\t, \\xHH); JSON output escapes its own.\n");
    return text;
}

// QCommandLineParser reads every argument that starts with '-' as an
// option, so "-1.5" would be an unknown option. Arguments that read as
// numbers go through the parser as placeholders and come back afterwards.
QStringList hideNegativeNumbers(const QStringList &arguments, QHash<QString, QString> &hidden)
{
    QStringList result;
    for (const QString &argument : arguments) {
        bool isNumber = false;
        if (argument.startsWith(QLatin1Char('-')))
            argument.toDouble(&isNumber);
        if (!isNumber) {
            result.append(argument);
            continue;
        }
        const QString placeholder = QStringLiteral("\x01%1").arg(hidden.size());
        hidden.insert(placeholder, argument);
        result.append(placeholder);
    }
    return result;
}
// The program's own options; the command and its arguments are positional.
struct Options
{
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption json;
};

Options addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Shows what the VellPublic library says about project files, error ids, DB types, numbers "
                       "and folders."));
    Options options {parser.addHelpOption(), parser.addVersionOption(),
        QCommandLineOption(QStringLiteral("json"), QStringLiteral("Print the result as JSON."))};
    parser.addOption(options.json);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("One of the commands below."),
        QStringLiteral("command [arguments...]"));
    return options;
}

// Finds the command named @p name, or nullptr.
const Command *findCommand(const QString &name)
{
    const QVector<Command> &all = commands();
    const auto it
        = std::find_if(all.begin(), all.end(), [&name](const Command &command) { return command.name == name; });
    return it == all.end() ? nullptr : &*it;
}

// The positional arguments, the command's name first, with negative numbers
// given back their place.
QStringList positionalArguments(const QCommandLineParser &parser, const QHash<QString, QString> &hidden)
{
    QStringList positional = parser.positionalArguments();
    for (QString &argument : positional)
        argument = hidden.value(argument, argument);
    return positional;
}

void print(const Result &result, const QString &commandName, bool json)
{
    if (json) {
        const QByteArray bytes = QJsonDocument(result.json).toJson(QJsonDocument::Indented);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return;
    }
    write(stdout, result.text);
    if (!result.note.isEmpty())
        write(stderr, QStringLiteral("vellpublic: %1: %2\n").arg(printable(commandName), printable(result.note)));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellpublic"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLPUBLIC_VERSION_STRING));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Arguments and file names are decoded and encoded as UTF-8 too, as Qt 6
    // always does.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
#endif
    if (const int bad = firstArgumentNotUtf8(argc, argv))
        return usageError(QStringLiteral("argument '%1' is not valid UTF-8").arg(escapedBytes(argv[bad])));

    QCommandLineParser parser;
    const Options options = addOptions(parser);

    QHash<QString, QString> hidden;
    if (!parser.parse(hideNegativeNumbers(QCoreApplication::arguments(), hidden)))
        return usageError(parser.errorText());
    // --help-all would add Qt's own options, which this program does not take.
    if (parser.isSet(options.help) || parser.isSet(QStringLiteral("help-all"))) {
        write(stdout, parser.helpText() + helpEpilogue());
        return ExitAnswered;
    }
    if (parser.isSet(options.version)) {
        write(stdout, QStringLiteral("vellpublic %1\n").arg(QCoreApplication::applicationVersion()));
        return ExitAnswered;
    }

    QStringList positional = positionalArguments(parser, hidden);
    if (positional.isEmpty())
        return usageError(QStringLiteral("missing command (see --help)"));

    const QString name = positional.takeFirst();
    const Command *command = findCommand(name);
    if (!command)
        return usageError(QStringLiteral("unknown command '%1' (see --help)").arg(name));

    // Check everything before the library does anything.
    QString error;
    const Action action = command->parse(positional, error);
    if (!action)
        return usageError(QStringLiteral("%1: %2").arg(name, error));

    QPublicData *registry = QPublicData::Instance();
    const Result result = action(registry);
    QPublicData::Destory();

    print(result, name, parser.isSet(options.json));
    return result.status;
}
