#include "commands.h"

#include "tablerows.h"
#include "texttable.h"

#include <vellpublic.h>

#include <QtCore/QJsonArray>

namespace
{
// Arity checks name the first missing or the first unexpected argument.
bool checkCount(const QStringList &args, const QStringList &names, bool repeats, QString &error)
{
    if (args.size() < names.size()) {
        error = QStringLiteral("missing argument %1").arg(names.at(args.size()));
        return false;
    }
    if (!repeats && args.size() > names.size()) {
        error = QStringLiteral("unexpected argument '%1'").arg(args.at(names.size()));
        return false;
    }
    return true;
}

bool toInt(const QString &arg, const QString &name, int &value, QString &error)
{
    bool ok = false;
    value = arg.toInt(&ok);
    if (!ok)
        error = QStringLiteral("%1 '%2' is not an integer").arg(name, arg);
    return ok;
}

bool toInts(const QStringList &args, const QString &name, QVector<int> &values, QString &error)
{
    if (!checkCount(args, {name}, true, error))
        return false;
    for (const QString &arg : args) {
        int value = 0;
        if (!toInt(arg, name, value, error))
            return false;
        values.append(value);
    }
    return true;
}

QJsonValue orNull(const QString &text)
{
    return text.isNull() ? QJsonValue() : QJsonValue(text);
}

QString orDash(const QString &text)
{
    return text.isNull() ? QStringLiteral("-") : text;
}

Action parseDbType(const QStringList &files, QString &error)
{
    if (!checkCount(files, {QStringLiteral("FILE")}, true, error))
        return {};
    return [files](QPublicData *registry) {
        Result result;
        TextTable table({QStringLiteral("FILE"), QStringLiteral("DB TYPE"), QStringLiteral("SUBJECT")},
            {TextTable::Left, TextTable::Right, TextTable::Left});
        QJsonArray rows;
        for (const QString &file : files) {
            const int dbType = GetDBTypeByFile(file);
            const QString subject = registry->GetSubjectByDBType(dbType);
            if (dbType == 0)
                result.status = ExitNeutral;
            table.addRow(
                {file, QString::number(dbType), dbType ? orDash(subject) : QStringLiteral("(not recognised)")});
            rows.append(QJsonObject {{QStringLiteral("path"), file}, {QStringLiteral("dbType"), dbType},
                {QStringLiteral("subject"), orNull(subject)}});
        }
        result.text = table.render();
        result.json.insert(QStringLiteral("files"), rows);
        return result;
    };
}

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
            const bool hasRow = registry->GetRemarkByErrorId(id, remark);
            const QString text = registry->GetStatusByType(id);
            if (!hasRow)
                result.status = ExitNeutral;
            table.addRow({QString::number(id), hasRow ? QStringLiteral("table") : QStringLiteral("fallback"), text});
            rows.append(QJsonObject {
                {QStringLiteral("id"), id}, {QStringLiteral("hasRow"), hasRow}, {QStringLiteral("text"), text}});
        }
        result.text = table.render();
        result.json.insert(QStringLiteral("remarks"), rows);
        return result;
    };
}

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
            if (subject.isNull())
                result.status = ExitNeutral;
            table.addRow({QString::number(dbType), orDash(subject)});
            rows.append(QJsonObject {{QStringLiteral("dbType"), dbType}, {QStringLiteral("subject"), orNull(subject)}});
        }
        result.text = table.render();
        result.json.insert(QStringLiteral("subjects"), rows);
        return result;
    };
}

// One table of the tables command, in both forms.
template<typename Key, typename Value, typename Cell, typename Json>
void addTable(Result &result, const QString &title, const QString &jsonName, const QStringList &header,
    const QVector<TextTable::Alignment> &alignments, const QVector<QPair<Key, Value>> &rows, Cell cells, Json json)
{
    TextTable table(header, alignments);
    QJsonArray array;
    for (const auto &row : rows) {
        table.addRow(cells(row.first, row.second));
        array.append(json(row.first, row.second));
    }
    if (!result.text.isEmpty())
        result.text += QLatin1Char('\n');
    result.text += QStringLiteral("%1 (%2 rows)\n").arg(title).arg(rows.size()) + table.render(QStringLiteral("  "));
    result.json.insert(jsonName, array);
}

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
        const auto numberAndText = [](int key, const QString &value) {
            return QStringList {QString::number(key), value};
        };
        const auto codeAndNumber = [](const QString &key, int value) {
            return QStringList {key, QString::number(value)};
        };
        const auto codeToDBType = [&](const QString &key, int value) {
            return QJsonObject {{code, key}, {dbType, value}};
        };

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
        addTable(result, QStringLiteral("Analysis systems"), QStringLiteral("analyticSystems"),
            {QStringLiteral("SYSTEM"), QStringLiteral("CODE")}, {right, left}, rows.analyticSystems, numberAndText,
            [&](int key, const QString &value) {
                return QJsonObject {{system, key}, {code, value}};
            });
        addTable(
            result, QStringLiteral("Effective systems"), QStringLiteral("effectiveSystems"),
            {QStringLiteral("SYSTEM"), QStringLiteral("CODES")}, {right, left}, rows.effectiveSystems,
            [](int key, const QStringList &value) {
                return QStringList {QString::number(key), value.join(QLatin1String(", "))};
            },
            [&](int key, const QStringList &value) {
                return QJsonObject {{system, key}, {QStringLiteral("codes"), QJsonArray::fromStringList(value)}};
            });
        addTable(result, QStringLiteral("Online score types"), QStringLiteral("onlineScoreTypes"),
            {QStringLiteral("CODE"), QStringLiteral("TYPE")}, {left, right}, rows.onlineScoreTypes, codeAndNumber,
            [&](const QString &key, int value) {
                return QJsonObject {{code, key}, {QStringLiteral("type"), value}};
            });
        return result;
    };
}

Action parseNumber(const QStringList &args, QString &error)
{
    if (!checkCount(args, {QStringLiteral("VALUE"), QStringLiteral("PRECISION")}, false, error))
        return {};
    bool ok = false;
    const double value = args.at(0).toDouble(&ok);
    if (!ok) {
        error = QStringLiteral("VALUE '%1' is not a number").arg(args.at(0));
        return {};
    }
    int precision = 0;
    if (!toInt(args.at(1), QStringLiteral("PRECISION"), precision, error))
        return {};
    const QString valueText = args.at(0);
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

Action parseUnpackDir(const QStringList &args, QString &error)
{
    if (!checkCount(args, {}, false, error))
        return {};
    return [](QPublicData *) {
        Result result;
        const QString path = GetUnpackDirectory();
        if (path.isEmpty()) {
            result.status = ExitNeutral;
            result.note = QStringLiteral("no working folder could be made");
        } else {
            result.text = printable(path) + QLatin1Char('\n');
        }
        result.json.insert(QStringLiteral("path"), path);
        return result;
    };
}

Action parseDeleteFolder(const QStringList &args, QString &error)
{
    if (!checkCount(args, {QStringLiteral("DIR")}, false, error))
        return {};
    const QString dir = args.at(0);
    return [dir](QPublicData *) {
        Result result;
        const bool removed = DeleteFolder(dir);
        if (!removed)
            result.status = ExitNeutral;
        result.text = (removed ? QStringLiteral("removed: ") : QStringLiteral("not removed: ")) + printable(dir)
            + QLatin1Char('\n');
        result.json = QJsonObject {{QStringLiteral("path"), dir}, {QStringLiteral("removed"), removed}};
        return result;
    };
}
} // namespace

const QVector<Command> &commands()
{
    static const QVector<Command> all {
        {QStringLiteral("dbtype"), QStringLiteral("FILE..."),
            QStringLiteral("DB type of each project file, with the subject code of that DB type"), parseDbType},
        {QStringLiteral("remark"), QStringLiteral("ID..."),
            QStringLiteral("remark text of each error id, marking ids without a row (fallback text)"), parseRemark},
        {QStringLiteral("subject"), QStringLiteral("DBTYPE..."), QStringLiteral("subject code of each DB type"),
            parseSubject},
        {QStringLiteral("tables"), QString(), QStringLiteral("every row of the seven tables"), parseTables},
        {QStringLiteral("number"), QStringLiteral("VALUE PRECISION"),
            QStringLiteral("VALUE with PRECISION decimals, trailing zeros trimmed"), parseNumber},
        {QStringLiteral("unpack-dir"), QString(),
            QStringLiteral("makes a new working folder under the temporary folder and prints its path"),
            parseUnpackDir},
        {QStringLiteral("delete-folder"), QStringLiteral("DIR"), QStringLiteral("removes DIR with its content"),
            parseDeleteFolder},
    };
    return all;
}
