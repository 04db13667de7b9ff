/*
 * Turns the words of a command line into work on the registry and into one Result that holds both
 * the text and the JSON form of the answer. The list from commands() ties each command name to its
 * help and to a parse function, and findCommand() looks a name up in it. A parse function checks
 * its arguments, and either sets the error and returns an empty Action or returns an Action that
 * holds copies of the parsed values. The Action does the work when it is called with the registry,
 * so an argument error is found before anything is looked up, made or removed. Neutral answers
 * pass through addReason(), which keeps status, reasons and JSON in step.
 */
#include "commands.h"

#include "tablerows.h"
#include "texttable.h"

#include <qpublicdata.h>
#include <vellpublic.h>
#include <vellpublic_p.h>

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <limits>

namespace
{
// Arity checks name the first missing or the first unexpected argument.
bool checkCount(const QStringList &args, const QStringList &names, bool repeats, QString &error)
{
    // Arguments fill the names in order, so the first one missing has the index args.size(). With
    // one argument given for VALUE and PRECISION, names.at(1) reports PRECISION.
    if (args.size() < names.size()) {
        error = QStringLiteral("missing argument %1").arg(names.at(args.size()));
        return false;
    }
    // With repeats set, the last name takes any number of further arguments. With no names at all,
    // as for a command without arguments, the first argument is already the unexpected one.
    if (!repeats && args.size() > names.size()) {
        error = QStringLiteral("unexpected argument '%1'").arg(args.at(names.size()));
        return false;
    }
    return true;
}

// Reads a whole decimal number and writes the error only on failure. The error tells a number that
// does not fit from a text that is no number: "3000000000" is out of range, "1.5" is not an
// integer.
bool toInt(const QString &arg, const QString &name, int &value, QString &error)
{
    bool ok = false;
    value = arg.toInt(&ok);
    if (ok)
        return true;
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    // QString::toInt() skips white space around the digits, so the pattern has to judge the
    // trimmed text too; otherwise a padded number that is too large would be reported as no
    // integer.
    if (integer.match(arg.trimmed()).hasMatch()) {
        // The text got past the pattern, so it holds a sign, digits and white space at most. It
        // cannot bring in a place marker that the two later arg() calls would fill by mistake.
        error = QStringLiteral("%1 '%2' is out of range (%3 to %4)")
                    .arg(name, arg)
                    .arg(std::numeric_limits<int>::min())
                    .arg(std::numeric_limits<int>::max());
    } else {
        // The form of arg() with two strings fills both markers in one pass, so a "%2" inside the
        // name or the user's text stays as it was typed.
        error = QStringLiteral("%1 '%2' is not an integer").arg(name, arg);
    }
    return false;
}

// "-" would read standard input in many programs; here it would name a
// file called "-", which is seldom what was meant.
bool checkNames(const QStringList &args, const QString &name, QString &error)
{
    // Compares whole arguments, so "./-" passes. A single "-" among several names refuses the
    // whole command, before any of the other files is looked at.
    if (!args.contains(QStringLiteral("-")))
        return true;
    error = QStringLiteral("%1 '-': standard input is not read (write ./- for one named -)").arg(name);
    return false;
}

// Needs at least one argument and keeps order and duplicates, so "3 3" gives two rows later. After
// a failure the values may already hold the arguments before the bad one; the callers drop them.
bool toInts(const QStringList &args, const QString &name, QVector<int> &values, QString &error)
{
    if (!checkCount(args, {name}, true, error))
        return false;
    for (const QString &arg : args) {
        int value = 0;
        // The first argument that does not parse ends the loop, so the error is about that one and
        // no later argument replaces it.
        if (!toInt(arg, name, value, error))
            return false;
        values.append(value);
    }
    return true;
}

// Null means that there was no answer, and becomes a JSON null. A string that is empty but not
// null stays the string "", so the two cases can be told apart in the output.
QJsonValue orNull(const QString &text)
{
    return text.isNull() ? QJsonValue() : QJsonValue(text);
}

// The counterpart of orNull() for text cells, with the same test: a null string shows as "-", an
// empty one as an empty cell.
QString orDash(const QString &text)
{
    return text.isNull() ? QStringLiteral("-") : text;
}

// Records @p reason for the neutral answer about @p what: a file or folder,
// or the command where there is none (an empty path names nothing).
void addReason(Result &result, QJsonObject &row, const QString &what, const QString &command, const QString &reason)
{
    // Nothing in this file sets the status back, so one neutral answer among many rows decides it
    // for the whole command.
    result.status = ExitNeutral;
    result.reasons.append((what.isEmpty() ? command : what) + QLatin1String(": ") + reason);
    // Changes the caller's object in place. Callers have to do this before they append the row to
    // an array, because the array takes a copy and would miss the reason.
    row.insert(QStringLiteral("reason"), reason);
}

// Gives one row for each file, in the order given. A file that is not recognised gets its row like
// the others and does not end the loop, so the files after it are still answered.
Action parseDbType(const QStringList &files, QString &error)
{
    const QString name = QStringLiteral("FILE");
    if (!checkCount(files, {name}, true, error) || !checkNames(files, name, error))
        return {};
    // The list is captured by copy: the parameter is a reference, and the Action may run when what
    // it refers to is gone.
    return [files](QPublicData *registry) {
        Result result;
        // SUBJECT is what a JSON descriptor named; TABLE SUBJECT what the
        // table gives for the DB type. They differ, for one, where a
        // product's subject code and its file suffix have different types.
        TextTable table({QStringLiteral("FILE"), QStringLiteral("DB TYPE"), QStringLiteral("SUBJECT"),
                            QStringLiteral("TABLE SUBJECT")},
            {TextTable::Left, TextTable::Right, TextTable::Left, TextTable::Left});
        QJsonArray rows;
        for (const QString &file : files) {
            // Both strings have to be new for each file. dbTypeByFile() leaves them untouched when
            // it has nothing to say, so strings kept across the loop would show one file's subject
            // or reason beside the next file.
            QString reason;
            QString named;
            const int dbType = VellPublicPrivate::dbTypeByFile(file, &reason, &named);
            // Looked up from the DB type alone, apart from what the file named. An XML descriptor
            // whose product is TESSARO gives 28 and leaves the named subject null: SUBJECT shows
            // "-", while TABLE SUBJECT shows what the table has for 28.
            const QString subject = registry->GetSubjectByDBType(dbType);
            table.addRow({file, QString::number(dbType), orDash(named), orDash(subject)});
            QJsonObject row {{QStringLiteral("path"), file}, {QStringLiteral("dbType"), dbType},
                {QStringLiteral("subject"), orNull(named)}, {QStringLiteral("tableSubject"), orNull(subject)}};
            // 0 is the neutral answer, and the reason is written just for that one, so it must not
            // be used for other types.
            if (dbType == 0)
                addReason(result, row, file, QStringLiteral("dbtype"), reason);
            rows.append(row);
        }
        result.text = table.render();
        result.json.insert(QStringLiteral("files"), rows);
        return result;
    };
}

// Asks the registry twice for each id: one call tells whether the table has a row, the other gives
// the text to print, which is there for ids without a row as well.
Action parseRemark(const QStringList &args, QString &error)
{
    QVector<int> ids;
    if (!toInts(args, QStringLiteral("ID"), ids, error))
        return {};
    return [ids](QPublicData *registry) {
        Result result;
        TextTable table({QStringLiteral("ID"), QStringLiteral("SOURCE"), QStringLiteral("TEXT")},
            {TextTable::Right, TextTable::Left, TextTable::Left});
        QJsonArray rows;
        for (const int id : ids) {
            QString remark;
            // Just the returned bool is used. The text received here is dropped, since the printed
            // one has to cover the fallback too.
            const bool hasRow = registry->GetRemarkByErrorId(id, remark);
            const QString text = registry->GetStatusByType(id);
            table.addRow({QString::number(id), hasRow ? QStringLiteral("table") : QStringLiteral("fallback"), text});
            QJsonObject row {
                {QStringLiteral("id"), id}, {QStringLiteral("hasRow"), hasRow}, {QStringLiteral("text"), text}};
            if (!hasRow) {
                // An id is neither a file nor a folder, so an empty name is passed and the line
                // starts with "remark". The id itself therefore has to be part of the reason.
                addReason(result, row, QString(), QStringLiteral("remark"),
                    QStringLiteral("no table row has the error id %1; the fallback text is shown").arg(id));
            }
            rows.append(row);
        }
        result.text = table.render();
        result.json.insert(QStringLiteral("remarks"), rows);
        return result;
    };
}

// Looks each number up in the table as it is, without a range check: a DB type that no row has,
// negative or zero included, is a neutral answer and not an argument error.
Action parseSubject(const QStringList &args, QString &error)
{
    QVector<int> dbTypes;
    if (!toInts(args, QStringLiteral("DBTYPE"), dbTypes, error))
        return {};
    return [dbTypes](QPublicData *registry) {
        Result result;
        TextTable table({QStringLiteral("DB TYPE"), QStringLiteral("SUBJECT")}, {TextTable::Right, TextTable::Left});
        QJsonArray rows;
        for (const int dbType : dbTypes) {
            const QString subject = registry->GetSubjectByDBType(dbType);
            table.addRow({QString::number(dbType), orDash(subject)});
            QJsonObject row {{QStringLiteral("dbType"), dbType}, {QStringLiteral("subject"), orNull(subject)}};
            // Tests for null as orDash() and orNull() do, so that the "-", the JSON null and the
            // reason appear together for the same rows.
            if (subject.isNull()) {
                addReason(result, row, QString(), QStringLiteral("subject"),
                    QStringLiteral("no table row has the DB type %1").arg(dbType));
            }
            rows.append(row);
        }
        result.text = table.render();
        result.json.insert(QStringLiteral("subjects"), rows);
        return result;
    };
}

// One table of the tables command, in both forms; @p note, when given,
// follows the row count in the text's title.
template<typename Key, typename Value, typename Cell, typename Json>
void addTable(Result &result, const QString &title, const QString &jsonName, const QStringList &header,
    const QVector<TextTable::Alignment> &alignments, const QVector<QPair<Key, Value>> &rows, Cell cells, Json json,
    const QString &note = QString())
{
    TextTable table(header, alignments);
    QJsonArray array;
    // One pass feeds both forms, so text and JSON hold the same rows in the same order. The two
    // callables decide how a key and its value look in each form.
    for (const auto &row : rows) {
        table.addRow(cells(row.first, row.second));
        array.append(json(row.first, row.second));
    }
    // Puts an empty line between two tables and none before the first.
    if (!result.text.isEmpty())
        result.text += QLatin1Char('\n');
    result.text += QStringLiteral("%1 (%2 rows%3)\n").arg(title).arg(rows.size()).arg(note)
        + table.render(QStringLiteral("  "));
    result.json.insert(jsonName, array);
}

// With no names and no repeats, checkCount() refuses any argument, so a table name typed after the
// command is an error and is not silently ignored.
Action parseTables(const QStringList &args, QString &error)
{
    if (!checkCount(args, {}, false, error))
        return {};
    return [](QPublicData *registry) {
        const TableRows rows = readTableRows(registry);
        const QString id = QStringLiteral("id");
        const QString text = QStringLiteral("text");
        const QString code = QStringLiteral("code");
        const QString dbType = QStringLiteral("dbType");
        const QString system = QStringLiteral("system");
        const auto left = TextTable::Left;
        const auto right = TextTable::Right;
        // The cells stand in the order of the header passed to addTable(): here the key comes
        // first, as a number. Header, alignments and cell function have to change together.
        const auto numberAndText = [](int key, const QString &value) {
            return QStringList {QString::number(key), value};
        };
        const auto codeAndNumber = [](const QString &key, int value) {
            return QStringList {key, QString::number(value)};
        };
        // Captures the member names by reference. That holds because addTable() calls the function
        // at once and keeps no copy of it past this Action.
        const auto codeToDBType = [&](const QString &key, int value) {
            return QJsonObject {{code, key}, {dbType, value}};
        };

        // Instance() never runs the scoring tables' Init operations: their
        // rows are those of a derived registry, and say so.
        const auto derived = [](const char *init) {
            // Begins with a space because addTable() sets it directly after the word "rows". The
            // title then reads "Analysis systems (N rows after a derived class's
            // InitAnalyticSystem(); none on Instance())".
            return QStringLiteral(" after a derived class's %1(); none on Instance()").arg(QLatin1String(init));
        };
        // The order of the calls below is the order of the tables in the text. In the JSON each
        // table is found by its member name instead.
        Result result;
        addTable(result, QStringLiteral("Error remarks"), QStringLiteral("errorRemarks"),
            {QStringLiteral("ID"), QStringLiteral("TEXT")}, {right, left}, rows.errorRemarks, numberAndText,
            [&](int key, const QString &value) {
                return QJsonObject {{id, key}, {text, value}};
            });
        addTable(result, QStringLiteral("Project file suffixes"), QStringLiteral("projectFileSuffixes"),
            {QStringLiteral("SUFFIX"), QStringLiteral("DB TYPE")}, {left, right}, rows.projectFileSuffixes,
            codeAndNumber, codeToDBType);
        addTable(result, QStringLiteral("Subject codes"), QStringLiteral("subjectCodes"),
            {QStringLiteral("SUBJECT"), QStringLiteral("DB TYPE")}, {left, right}, rows.subjectCodes, codeAndNumber,
            codeToDBType);
        addTable(result, QStringLiteral("Subjects by DB type"), QStringLiteral("subjectsByDBType"),
            {QStringLiteral("DB TYPE"), QStringLiteral("SUBJECT")}, {right, left}, rows.subjectsByDBType, numberAndText,
            [&](int key, const QString &value) {
                return QJsonObject {{dbType, key}, {code, value}};
            });
        addTable(
            result, QStringLiteral("Analysis systems"), QStringLiteral("analyticSystems"),
            {QStringLiteral("SYSTEM"), QStringLiteral("CODE")}, {right, left}, rows.analyticSystems, numberAndText,
            [&](int key, const QString &value) {
                return QJsonObject {{system, key}, {code, value}};
            },
            derived("InitAnalyticSystem"));
        // A system has a list of codes here. The text joins them with commas into one cell, while
        // the JSON keeps them as an array, so that a reader need not split them.
        addTable(
            result, QStringLiteral("Effective systems"), QStringLiteral("effectiveSystems"),
            {QStringLiteral("SYSTEM"), QStringLiteral("CODES")}, {right, left}, rows.effectiveSystems,
            [](int key, const QStringList &value) {
                return QStringList {QString::number(key), value.join(QLatin1String(", "))};
            },
            [&](int key, const QStringList &value) {
                return QJsonObject {{system, key}, {QStringLiteral("codes"), QJsonArray::fromStringList(value)}};
            },
            derived("InitEffectiveSystem"));
        addTable(
            result, QStringLiteral("Online score types"), QStringLiteral("onlineScoreTypes"),
            {QStringLiteral("CODE"), QStringLiteral("TYPE")}, {left, right}, rows.onlineScoreTypes, codeAndNumber,
            [&](const QString &key, int value) {
                return QJsonObject {{code, key}, {QStringLiteral("type"), value}};
            },
            derived("InitOnlineScoreType"));
        // A fixed list, not worked out from the rows. Its names have to match the JSON names of
        // the three calls above that pass a note, and nothing but this code keeps them equal.
        result.json.insert(QStringLiteral("emptyOnInstance"),
            QJsonArray {QStringLiteral("analyticSystems"), QStringLiteral("effectiveSystems"),
                QStringLiteral("onlineScoreTypes")});
        return result;
    };
}

// Converts both arguments before the Action exists, so a bad VALUE or PRECISION is an argument
// error. PRECISION may be any int; a negative one is passed on to Double2String() as it is.
Action parseNumber(const QStringList &args, QString &error)
{
    if (!checkCount(args, {QStringLiteral("VALUE"), QStringLiteral("PRECISION")}, false, error))
        return {};
    bool ok = false;
    const double value = args.at(0).toDouble(&ok);
    if (!ok) {
        // Qt refuses a number whose magnitude no double holds as it refuses
        // one that is no number at all.
        static const QRegularExpression decimal(
            QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
        // Text in the form of a decimal number can have failed only by its magnitude: "1e999"
        // matches and is out of range, while "1,5" does not match and is not a number.
        error = decimal.match(args.at(0).trimmed()).hasMatch()
            ? QStringLiteral("VALUE '%1' is out of range (a double holds magnitudes from %2 to %3, and 0)")
                  .arg(args.at(0))
                  .arg(std::numeric_limits<double>::denorm_min())
                  .arg(std::numeric_limits<double>::max())
            : QStringLiteral("VALUE '%1' is not a number").arg(args.at(0));
        return {};
    }
    int precision = 0;
    if (!toInt(args.at(1), QStringLiteral("PRECISION"), precision, error))
        return {};
    // Kept beside the converted value so that the JSON can repeat VALUE as typed: for "1.50 2" the
    // member "value" is "1.50" and "text" is 1.5.
    const QString valueText = args.at(0);
    // The registry has no part in formatting, so the parameter stays unnamed. Every Action takes
    // it all the same, to fit the one signature.
    return [value, valueText, precision](QPublicData *) {
        Result result;
        const QString text = Double2String(value, precision);
        result.text = text + QLatin1Char('\n');
        // The value as given: NaN and infinities have no JSON number.
        result.json = QJsonObject {{QStringLiteral("value"), valueText}, {QStringLiteral("precision"), precision},
            {QStringLiteral("text"), text}};
        return result;
    };
}

// The folder is made when the Action runs, not while the arguments are parsed, so a stray argument
// leaves nothing behind on the disk.
Action parseUnpackDir(const QStringList &args, QString &error)
{
    if (!checkCount(args, {}, false, error))
        return {};
    return [](QPublicData *) {
        Result result;
        QString reason;
        const QString path = VellPublicPrivate::unpackDirectory(&reason);
        // Inserted before the test, so that a failure still has its "path" member, then an empty
        // string, beside the reason.
        result.json.insert(QStringLiteral("path"), path);
        if (path.isEmpty()) {
            // The command has a single answer, so the top-level object takes the place of a row.
            // The text stays empty, and nothing is printed as if it were a path.
            addReason(result, result.json, QString(), QStringLiteral("unpack-dir"), reason);
        } else {
            result.text = printable(path) + QLatin1Char('\n');
            // Names the new folder in the Result, so that it can be removed again if its path
            // cannot be written; without the path nobody would know of the folder.
            result.madeFolder = path;
        }
        return result;
    };
}

// Takes exactly one folder: a second argument is refused before anything is removed. The removal
// itself waits for the Action.
Action parseDeleteFolder(const QStringList &args, QString &error)
{
    const QString name = QStringLiteral("DIR");
    if (!checkCount(args, {name}, false, error) || !checkNames(args, name, error))
        return {};
    const QString dir = args.at(0);
    return [dir](QPublicData *) {
        Result result;
        QString reason;
        const bool removed = VellPublicPrivate::deleteFolder(dir, &reason);
        // Both outcomes print a line, unlike unpack-dir, whose output is the path alone.
        // printable() is applied to the text form; the JSON gets the name as given.
        result.text = (removed ? QStringLiteral("removed: ") : QStringLiteral("not removed: ")) + printable(dir)
            + QLatin1Char('\n');
        // Assigns the whole object, so it has to come before addReason(), which adds the reason to
        // it. The other way round the reason would be lost from the JSON.
        result.json = QJsonObject {{QStringLiteral("path"), dir}, {QStringLiteral("removed"), removed}};
        if (!removed)
            addReason(result, result.json, dir, QStringLiteral("delete-folder"), reason);
        return result;
    };
}
} // namespace

// QStringLiteral accepts nothing but a string literal, so the build has to define the macro as
// one, quotes included.
QString programName()
{
    return QStringLiteral(VELLPUBLIC_TOOL_NAME);
}

// Each entry holds the name, the argument pattern, a summary, the help text, a flag and the parse
// function. The flag is true for the three commands whose arguments are numbers: remark, subject
// and number. Some help texts carry a "%1" that is not filled here, so a help text with such a
// marker cannot be printed as it stands.
const QVector<Command> &commands()
{
    // Built on the first call and kept until the program ends, so references and pointers into the
    // list stay valid between calls.
    static const QVector<Command> all {
        {QStringLiteral("dbtype"), QStringLiteral("FILE..."), QStringLiteral("DB type of each project file"),
            QStringLiteral("Prints the DB type that the library gives for each FILE: a JSON\n"
                           "descriptor by the subject code in its \"data\" object, an XML descriptor\n"
                           "by its product name, any other file by its suffix alone (such a file\n"
                           "need not exist).\n"
                           "\n"
                           "Columns: FILE; DB TYPE, 0 for a file not recognised; SUBJECT, the\n"
                           "subject code that a JSON descriptor named, upper-cased (\"-\" for other\n"
                           "files); TABLE SUBJECT, the subject code that the table gives for that\n"
                           "DB type (\"-\" where it has none).\n"
                           "\n"
                           "For each file not recognised a line \"%1: FILE: REASON\" on\n"
                           "standard error says why (\"dbtype\" for an empty FILE); with --json its\n"
                           "row has a \"reason\" member.\n"
                           "Exit status 1 if any file is not recognised. \"-\" is refused: standard\n"
                           "input is not read (write ./- for a file named \"-\").\n"
                           "\n"
                           "JSON: {\"files\": [{\"path\", \"dbType\", \"subject\", \"tableSubject\",\n"
                           "\"reason\"}]}\n"),
            false, parseDbType},
        {QStringLiteral("remark"), QStringLiteral("ID..."), QStringLiteral("remark text of each error id"),
            QStringLiteral("Prints the remark text of each error ID (a whole number; negative ones\n"
                           "are ids too). SOURCE is \"table\" for an id with a row and \"fallback\"\n"
                           "for one without, whose text is the fallback text that hosts get.\n"
                           "\n"
                           "For each id without a row, a line \"%1: remark: no table row has\n"
                           "the error id ID; ...\" on standard error; with --json its row has a\n"
                           "\"reason\" member. Exit status 1 if any id has no row.\n"
                           "\n"
                           "JSON: {\"remarks\": [{\"id\", \"hasRow\", \"text\", \"reason\"}]}\n"),
            true, parseRemark},
        {QStringLiteral("subject"), QStringLiteral("DBTYPE..."), QStringLiteral("subject code of each DB type"),
            QStringLiteral("Prints the subject code that the table gives for each DB type, \"-\"\n"
                           "where it has no row. For each of those, a line \"%1: subject: no\n"
                           "table row has the DB type DBTYPE\" on standard error; with --json its\n"
                           "row has \"subject\": null and a \"reason\" member. Exit status 1 if any\n"
                           "DB type has no row.\n"
                           "\n"
                           "JSON: {\"subjects\": [{\"dbType\", \"subject\", \"reason\"}]}\n"),
            true, parseSubject},
        {QStringLiteral("tables"), QString(), QStringLiteral("every row of the registry's tables"),
            QStringLiteral("Prints every row of the registry's tables, each table with its row\n"
                           "count and in ascending key order. The registry that\n"
                           "QPublicData::Instance() gives fills four of them: error remarks,\n"
                           "project file suffixes, subject codes and subjects by DB type.\n"
                           "\n"
                           "The three scoring tables, analysis systems, effective systems and\n"
                           "online score types, are empty there: only a class derived from\n"
                           "QPublicData fills them, by running its protected InitAnalyticSystem(),\n"
                           "InitEffectiveSystem() and InitOnlineScoreType(). They are shown as\n"
                           "such a class gets them, each title saying so. Exit status 0.\n"
                           "\n"
                           "JSON: {\"errorRemarks\", \"projectFileSuffixes\", \"subjectCodes\",\n"
                           "\"subjectsByDBType\", \"analyticSystems\", \"effectiveSystems\",\n"
                           "\"onlineScoreTypes\": [rows], \"emptyOnInstance\": [the names of the\n"
                           "three scoring tables]}\n"),
            false, parseTables},
        {QStringLiteral("number"), QStringLiteral("VALUE PRECISION"),
            QStringLiteral("VALUE with PRECISION decimals, zeros trimmed"),
            QStringLiteral("Formats VALUE with PRECISION decimals as the library does, then removes\n"
                           "trailing zeros and a trailing point: \"3.14159 2\" gives 3.14, \"100 2\"\n"
                           "gives 100, \"-0.004 2\" gives -0 (the sign stays).\n"
                           "\n"
                           "PRECISION 0 rounds to a whole number. A negative PRECISION gives six\n"
                           "decimals, not trimmed: \"1.5 -1\" gives 1.500000. VALUE inf and -inf give\n"
                           "inf and -inf; nan, and any VALUE within 1e-10 of zero, give 0.\n"
                           "VALUE is read with a point and no group separators, whatever the\n"
                           "locale; a negative VALUE or PRECISION is an argument, not an option.\n"
                           "Exit status 0.\n"
                           "\n"
                           "JSON: {\"value\" (as given), \"precision\", \"text\"}\n"),
            true, parseNumber},
        {QStringLiteral("unpack-dir"), QString(), QStringLiteral("makes a new working folder, prints its path"),
            QStringLiteral("Makes a new, empty working folder under the temporary folder (TMPDIR,\n"
                           "else /tmp; on Windows TMP or TEMP) and prints its path.\n"
                           "\n"
                           "If none could be made, nothing is printed, a line \"%1:\n"
                           "unpack-dir: REASON\" on standard error says why (with --json, \"path\"\n"
                           "is \"\" and a \"reason\" member says it), and the exit status is 1. If\n"
                           "the path cannot be written, the folder is removed again and the exit\n"
                           "status is 3.\n"
                           "\n"
                           "JSON: {\"path\", \"reason\"}\n"),
            false, parseUnpackDir},
        {QStringLiteral("delete-folder"), QStringLiteral("DIR"), QStringLiteral("removes DIR with its content"),
            QStringLiteral("Removes the folder DIR with everything in it, as the library does:\n"
                           "never the root, never through a symbolic link, never across a mount\n"
                           "point. Prints \"removed: DIR\" or \"not removed: DIR\".\n"
                           "\n"
                           "A folder not removed gets a line \"%1: DIR: REASON\" on standard\n"
                           "error (\"delete-folder\" for an empty DIR; with --json, a \"reason\"\n"
                           "member), and the exit status is 1.\n"
                           "\"-\" is refused; write ./- for a folder named \"-\".\n"
                           "\n"
                           "JSON: {\"path\", \"removed\", \"reason\"}\n"),
            false, parseDeleteFolder},
    };
    return all;
}

// Compares the whole name, case included: neither "Tables" nor "table" finds the tables command.
// Gives null for an unknown name. The pointer leads into the static list, so the caller must not
// delete it.
const Command *findCommand(const QString &name)
{
    const QVector<Command> &all = commands();
    // The list is const here, so begin() and end() give const iterators and do not make the vector
    // detach into a copy of its own.
    const auto it
        = std::find_if(all.begin(), all.end(), [&name](const Command &command) { return command.name == name; });
    return it == all.end() ? nullptr : &*it;
}
