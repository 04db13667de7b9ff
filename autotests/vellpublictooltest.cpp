// Runs the installed vellpublic program on the examples, as a person or a
// script would, in the C locale, and reads both of its output forms.

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QTextCodec>
#endif

#include <iterator>
#include <vector>

#ifndef Q_OS_WIN
#include "childprocess.h"
#include "unprivileged.h"

#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace
{
// Starts the command-line program as a child process and checks its exit status, stdout and
// stderr, in many tests first as text and then with --json. A test slot hands its arguments to
// run(), which sets up the environment and the working folder and returns a Run; lines() and
// parseJson() then take the output apart. init() gives each test, and each data row, a new
// temporary folder and clears the two settings through which a test steers run(). Cases that need
// a closed stdout or another user go through runToFiles() instead, which leaves the streams in
// files.
struct Run
{
    // Stays -1 when the program did not start, crashed or ran too long. No test expects that
    // value, so the first comparison of the status fails.
    int status = -1;
    // Kept as bytes, not decoded: several tests check the encoding itself, and decoding would hide
    // a malformed sequence behind a replacement character.
    QByteArray out;
    QByteArray err;
};

// Gives an empty object when the output is not a JSON object. QVERIFY cannot be used here, since
// it returns without a value; the warning shows the output, and the caller's comparisons then fail
// on the missing members.
QJsonObject parseJson(const QByteArray &out)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(out, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning("not a JSON object (%s): %s", qPrintable(error.errorString()), out.constData());
    return document.object();
}

// Reads the literals as UTF-8, so data rows can be written as plain strings. An empty list is
// allowed and stands for a call without arguments.
QStringList arguments(std::initializer_list<const char *> args)
{
    QStringList list;
    for (const char *arg : args)
        list.append(QString::fromUtf8(arg));
    return list;
}

// Empty lines are dropped, so the final line feed adds no entry: "a\n\nb\n" gives two lines. A
// test that cares about blank lines must look at the raw bytes instead, as tablesListEveryRow()
// does.
QStringList lines(const QByteArray &out)
{
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The installed program's name, which every message begins with.
QString toolName()
{
    // completeBaseName() drops the folder and the last suffix, so "vellpublicqt6.exe" gives
    // "vellpublicqt6" and the expected messages are the same on each platform.
    return QFileInfo(QStringLiteral(VELLPUBLIC_TOOL)).completeBaseName();
}

// For a program named "vellpublic" this is "vellpublic: ", with the space, so that callers can
// append the rest of the message directly.
QByteArray messagePrefix()
{
    return toolName().toUtf8() + ": ";
}
} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once per row. The tests do not build on
// each other: what they share is the three members at the end, and init() renews those.
class VellPublicToolTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void dbtype_data();
    void dbtype();
    void dbtypeListsFilesInOrderAndAligned();
    void dbtypeReadsNonAsciiFileNames();
    void remark_data();
    void remark();
    void subject_data();
    void subject();
    void tablesListEveryRow();
    void number_data();
    void number();
    void unpackDirMakesAFolder();
    void deleteFolder();
    void usageError_data();
    void usageError();
    void messages_data();
    void messages();
    void argumentNotUtf8IsRefused_data();
    void argumentNotUtf8IsRefused();
    void textOutputEscapesControlCharacters();
    void outputEscapesInvisibleCharacters_data();
    void outputEscapesInvisibleCharacters();
    void doubleDashEndsTheOptions();
    void reason_data();
    void reason();
    void reasonForAnEntryThatStays_data();
    void reasonForAnEntryThatStays();
    void writeErrorFails_data();
    void writeErrorFails();
    void helpFitsEightyColumns_data();
    void helpFitsEightyColumns();
    void helpOfNumberHoldsTrue();
    void helpAndVersion();
    void manualPageInstalled();
    void completion_data();
    void completion();

private:
    Run run(const QStringList &args) const;
    // Does the work for both overloads. It is const and leaves m_environment and m_outputFile as
    // they are.
    Run run(const QList<QByteArray> &args) const;

    // Also the temporary folder that run() tells the program to use, so whatever the program
    // creates there can be counted. Its destructor removes the folder with its contents.
    QScopedPointer<QTemporaryDir> m_tmp;
    // For the next run only: variables to set, and where stdout goes.
    QHash<QString, QString> m_environment;
    // Empty means that stdout is captured in Run::out. Otherwise it goes to this file and Run::out
    // stays empty. Like m_environment, the setting holds until init() clears it; reason() needs
    // that, because its text run and its JSON run must see the same TMPDIR.
    QString m_outputFile;
};

void VellPublicToolTest::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the other tests, so a wrong path is reported
    // once here and not as a status of -1 in test after test.
    QVERIFY2(QFileInfo(QStringLiteral(VELLPUBLIC_TOOL)).isExecutable(), VELLPUBLIC_TOOL);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Non-ASCII arguments and file names of this test are UTF-8 too, as
    // they always are with Qt 6.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
#endif
}

void VellPublicToolTest::init()
{
    // A fresh temporary folder per test, so that "creates nothing" can be seen.
    m_tmp.reset(new QTemporaryDir);
    // reset() deletes the previous folder after the new one has been made, so the two never share
    // a path and leftovers of one test cannot show up in the next.
    QVERIFY(m_tmp->isValid());
    // Without this, a TMPDIR or an output file set by one data row would still steer the program
    // in the next row.
    m_environment.clear();
    m_outputFile.clear();
}

// For arguments that are text. Encoding them as UTF-8 always gives valid bytes for valid text, so
// these calls take the direct way through QProcess in the other overload.
Run VellPublicToolTest::run(const QStringList &args) const
{
    QList<QByteArray> bytes;
    for (const QString &arg : args)
        bytes.append(arg.toUtf8());
    return run(bytes);
}

// The arguments go to the program byte for byte, UTF-8 or not.
Run VellPublicToolTest::run(const QList<QByteArray> &args) const
{
    QString program = QStringLiteral(VELLPUBLIC_TOOL);
    QStringList texts;
    // Becomes false when one argument does not survive decoding and encoding again. The byte 0xc3
    // alone decodes to U+FFFD, which encodes as three other bytes, so the comparison finds it. One
    // such argument is enough to send all of them through the shell.
    bool utf8 = true;
    for (const QByteArray &arg : args) {
        texts.append(QString::fromUtf8(arg));
        utf8 = utf8 && texts.last().toUtf8() == arg;
    }
    if (!utf8) {
        // QProcess passes arguments as text; bytes that are not UTF-8 go
        // through the shell, as printf escapes.
        QString script = QStringLiteral("exec \"$0\"");
        for (const QByteArray &arg : args) {
            // Each byte becomes three octal digits, so no quote, percent sign or space of an
            // argument can act on the shell or on printf: "x" and 0xff give \170\377. The double
            // quotes keep the result one argument, even an empty one. A command substitution drops
            // line feeds at its end, so an argument that ends in one would lose it here.
            script += QStringLiteral(" \"$(printf '");
            for (const char byte : arg)
                script += QStringLiteral("\\%1").arg(int(static_cast<unsigned char>(byte)), 3, 8, QLatin1Char('0'));
            script += QStringLiteral("')\"");
        }
        // After "-c" and the script, sh takes the next word as $0, so exec "$0" starts the program
        // under test. Because exec replaces the shell, the exit status and the streams that
        // QProcess sees are the program's own.
        texts = QStringList {QStringLiteral("-c"), script, program};
        program = QStringLiteral("/bin/sh");
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
#ifndef Q_OS_WIN
    // The least helpful locale: the program must print UTF-8 all the same.
    // (Windows has no such variables; under wine they would change how file
    // names map to the host's.)
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
#endif
    // Makes the folders that unpack-dir creates land in the test's own folder, where they can be
    // counted and are cleaned up afterwards.
    env.insert(QStringLiteral("TMPDIR"), m_tmp->path());
    // Where Windows takes the temporary folder from.
    env.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(m_tmp->path()));
    env.insert(QStringLiteral("TEMP"), QDir::toNativeSeparators(m_tmp->path()));
    // Applied last, so that a test can override what was set above: reason() points TMPDIR at a
    // folder that does not exist.
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    if (!m_outputFile.isEmpty())
        process.setStandardOutputFile(m_outputFile);
    // The data rows name example files such as "vass.json" without a folder, so the program must
    // run where those files lie.
    process.setWorkingDirectory(QStringLiteral(VELLPUBLIC_EXAMPLES_DIR));
    process.start(program, texts);
    Run result;
    // Covers a program that does not start, runs for more than a minute or crashes: the untouched
    // Run with status -1 goes back. When the time runs out, the QProcess destructor kills the
    // program on return.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
#ifdef Q_OS_WIN
    // Text output ends its lines in CRLF there; every line, or the output is
    // left as it is so that a comparison fails.
    for (QByteArray *text : {&result.out, &result.err}) {
        // "a\r\nb\n" has two line feeds but one CRLF, so it is left alone; "a\r\nb\r\n" has two of
        // each and becomes "a\nb\n".
        if (text->count('\n') == text->count("\r\n"))
            text->replace("\r\n", "\n");
    }
#endif
    return result;
}

// A dbType of 0 means not recognised, and dbtype() derives the expected exit status from it. A
// null string in "named" or "subject" means that there is no code, which the text output shows as
// "-" and the JSON as null.
void VellPublicToolTest::dbtype_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("dbType");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("subject");

    QTest::newRow("JSON descriptor by subject code")
        << QStringLiteral("vass.json") << 14 << QStringLiteral("VASS") << QString();
    QTest::newRow("JSON subject code in lower case")
        << QStringLiteral("lowercase-subject.json") << 17 << QStringLiteral("HUX5") << QString();
    QTest::newRow("XML descriptor of the one product") << QStringLiteral("tessaro.xml") << 28 << QString() << QString();
    QTest::newRow("native suffix with a subject code")
        << QStringLiteral("office.vas5") << 12 << QString() << QStringLiteral("VAS5");
    QTest::newRow("KEV suffix, subject of another form")
        << QStringLiteral("site.kev4") << 2 << QString() << QStringLiteral("KEV");
    // The suffix alone decides here, so a file that does not exist still gets its type. The last
    // row is the counterpart: a .json file has to be read, and when it is missing the answer is 0.
    QTest::newRow("native suffix of a file that is not there")
        << QStringLiteral("nowhere.vas6") << 31 << QString() << QStringLiteral("VAS6");
    // The code found in the descriptor is still reported, although no type belongs to it.
    QTest::newRow("unknown subject code")
        << QStringLiteral("unknown-subject.json") << 0 << QStringLiteral("VASPF_OL") << QString();
    QTest::newRow("XML descriptor of another product")
        << QStringLiteral("other-product.xml") << 0 << QString() << QString();
    QTest::newRow("JSON descriptor that is not there") << QStringLiteral("nowhere.json") << 0 << QString() << QString();
}

void VellPublicToolTest::dbtype()
{
    QFETCH(QString, file);
    QFETCH(int, dbType);
    QFETCH(QString, named);
    QFETCH(QString, subject);
    const int status = dbType ? 0 : 1;

    const Run plain = run({QStringLiteral("dbtype"), file});
    QCOMPARE(plain.status, status);
    // A file not recognised gets its reason; the reasons' texts are tested below.
    if (dbType)
        QVERIFY2(plain.err.isEmpty(), plain.err.constData());
    else
        QVERIFY2(plain.err.startsWith(messagePrefix() + file.toUtf8() + ": "), plain.err.constData());
    const QStringList text = lines(plain.out);
    // The header and one row; the rows of this test name one file each.
    QCOMPARE(text.size(), 2);
    // simplified() turns each run of spaces into one, so this checks the words and leaves the
    // column widths to dbtypeListsFilesInOrderAndAligned().
    QCOMPARE(text.at(0).simplified(), QStringLiteral("FILE DB TYPE SUBJECT TABLE SUBJECT"));
    const auto orDash = [](const QString &code) { return code.isNull() ? QStringLiteral("-") : code; };
    QCOMPARE(text.at(1).simplified(),
        QStringLiteral("%1 %2 %3 %4").arg(file).arg(dbType).arg(orDash(named), orDash(subject)));

    const Run json = run({QStringLiteral("dbtype"), QStringLiteral("--json"), file});
    QCOMPARE(json.status, status);
    const QJsonArray files = parseJson(json.out).value(QStringLiteral("files")).toArray();
    QCOMPARE(files.size(), 1);
    const QJsonObject row = files.at(0).toObject();
    QCOMPARE(row.value(QStringLiteral("path")).toString(), file);
    // The default of -1 makes a missing member fail also in the rows that expect 0, which a plain
    // toInt() would let pass.
    QCOMPARE(row.value(QStringLiteral("dbType")).toInt(-1), dbType);
    QCOMPARE(row.value(QStringLiteral("subject")).toString(), named);
    // toString() gives an empty string for null and for a missing member alike. isNull() is true
    // for JSON null alone, so this line is what requires the member to be present and null when
    // there is no code.
    QCOMPARE(row.value(QStringLiteral("subject")).isNull(), named.isNull());
    QCOMPARE(row.value(QStringLiteral("tableSubject")).toString(), subject);
    QCOMPARE(row.value(QStringLiteral("tableSubject")).isNull(), subject.isNull());
    // The reason is tied to the failure both ways: present when the type is 0, absent otherwise.
    QCOMPARE(row.contains(QStringLiteral("reason")), dbType == 0);
}

void VellPublicToolTest::dbtypeListsFilesInOrderAndAligned()
{
    const QStringList recognised {
        QStringLiteral("vass.json"), QStringLiteral("tessaro.xml"), QStringLiteral("office.vas5")};
    // The reference case: with recognised files alone the status is 0, so the 1 below can come
    // from the added file alone.
    QCOMPARE(run(QStringList {QStringLiteral("dbtype")} + recognised).status, 0);

    // One file not recognised is enough for status 1; the others are still answered.
    const QStringList files = recognised + QStringList {QStringLiteral("unknown-subject.json")};
    const Run plain = run(QStringList {QStringLiteral("dbtype")} + files);
    QCOMPARE(plain.status, 1);
    const QStringList text = lines(plain.out);
    QCOMPARE(text.size(), files.size() + 1);
    // The DB type column is right-aligned under its header.
    const int end = text.at(0).indexOf(QLatin1String("DB TYPE")) + 7;
    // In the order of "files": the entry at index i belongs to the file at index i, in the text
    // rows and in the JSON rows.
    const QStringList dbTypes {QStringLiteral("14"), QStringLiteral("28"), QStringLiteral("12"), QStringLiteral("0")};
    for (int i = 0; i < files.size(); ++i) {
        QVERIFY2(text.at(i + 1).startsWith(files.at(i) + QLatin1Char(' ')), qPrintable(text.at(i + 1)));
        // "end" is the column just after the header "DB TYPE". For "14" the three characters from
        // end - 2 must be "14 ", for "0" the two from end - 1 must be "0 ". A left-aligned or
        // shifted number fails, because another character would stand at one of those places.
        QCOMPARE(
            text.at(i + 1).mid(end - dbTypes.at(i).size(), dbTypes.at(i).size() + 1), dbTypes.at(i) + QLatin1Char(' '));
    }

    // --json stands before the command here and after it in dbtype(), so both positions are
    // covered.
    const Run json = run(QStringList {QStringLiteral("--json"), QStringLiteral("dbtype")} + files);
    QCOMPARE(json.status, 1);
    const QJsonArray rows = parseJson(json.out).value(QStringLiteral("files")).toArray();
    QCOMPARE(rows.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(rows.at(i).toObject().value(QStringLiteral("path")).toString(), files.at(i));
        QCOMPARE(rows.at(i).toObject().value(QStringLiteral("dbType")).toInt(-1), dbTypes.at(i).toInt());
    }
}

void VellPublicToolTest::dbtypeReadsNonAsciiFileNames()
{
    // The name holds a space as well as CJK characters. It lies in the temporary folder, so the
    // examples folder is not written to.
    const QString copy = m_tmp->filePath(QStringLiteral("工程 描述.json"));
    QVERIFY(QFile::copy(QStringLiteral(VELLPUBLIC_EXAMPLES_DIR "/vass.json"), copy));

    const Run plain = run({QStringLiteral("dbtype"), copy});
    QCOMPARE(plain.status, 0);
    // The path is the longest entry of its column, so it sets the column's width. The header "DB
    // TYPE" must then start after the path's characters, 4 more columns for the wide ones and a
    // gap of 2, which is what the next comparison adds up.
    QCOMPARE(lines(plain.out).value(1).simplified(), copy.simplified() + QStringLiteral(" 14 VASS -"));
    // Aligned as a terminal shows it: each of the four CJK characters takes two columns.
    QCOMPARE(lines(plain.out).value(0).indexOf(QLatin1String("DB TYPE")), copy.size() + 4 + 2);

    const Run json = run({QStringLiteral("dbtype"), QStringLiteral("--json"), copy});
    const QJsonObject row = parseJson(json.out).value(QStringLiteral("files")).toArray().at(0).toObject();
    QCOMPARE(row.value(QStringLiteral("path")).toString(), copy);
    QCOMPARE(row.value(QStringLiteral("dbType")).toInt(), 14);
}

// Where "hasRow" is false, "text" is the fallback that the program prints for an id its table does
// not know; the status is then 1, but there is still an answer.
void VellPublicToolTest::remark_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<QString>("text");

    QTest::newRow("success outcome") << 503 << true << QStringLiteral("下载文件成功");
    // This text ends in the same words as the fallback but comes from a row of the table, so a
    // program that told the two apart by their text would fail here.
    QTest::newRow("text that looks like the fallback") << 1699 << true << QStringLiteral("ZOB生产组件未知错误");
    QTest::newRow("gap in the numbering") << 505 << false << QStringLiteral("未知错误");
    QTest::newRow("negative id") << -1 << false << QStringLiteral("未知错误");
}

void VellPublicToolTest::remark()
{
    QFETCH(int, id);
    QFETCH(bool, hasRow);
    QFETCH(QString, text);
    const QString arg = QString::number(id);

    const Run plain = run({QStringLiteral("remark"), arg});
    QCOMPARE(plain.status, hasRow ? 0 : 1);
    const QStringList out = lines(plain.out);
    // The header and the one answer, printed also when the id has no row.
    QCOMPARE(out.size(), 2);
    // The raw bytes: UTF-8 even in the C locale.
    QCOMPARE(out.at(1).toUtf8().simplified(),
        (arg + (hasRow ? QLatin1String(" table ") : QLatin1String(" fallback ")) + text).toUtf8());

    const Run json = run({QStringLiteral("remark"), arg, QStringLiteral("--json")});
    QCOMPARE(json.status, hasRow ? 0 : 1);
    const QJsonObject row = parseJson(json.out).value(QStringLiteral("remarks")).toArray().at(0).toObject();
    QCOMPARE(row.value(QStringLiteral("id")).toInt(), id);
    // The default is the opposite of what is expected, so a missing member fails whichever value
    // the row asks for.
    QCOMPARE(row.value(QStringLiteral("hasRow")).toBool(!hasRow), hasRow);
    QCOMPARE(row.value(QStringLiteral("text")).toString(), text);
}

// A null subject stands for a DB type without a row in this table, and subject() then expects
// status 1, "-" in the text and null in JSON.
void VellPublicToolTest::subject_data()
{
    QTest::addColumn<int>("dbType");
    QTest::addColumn<QString>("subject");

    QTest::newRow("digit-5 suffix type") << 12 << QStringLiteral("VAS5");
    QTest::newRow("KEV family") << 2 << QStringLiteral("KEV");
    // dbtype_data() reaches type 14 from the code VASS, yet the way back is not expected to work:
    // this table has no row for 14.
    QTest::newRow("type of a subject code") << 14 << QString();
    QTest::newRow("XML descriptor type") << 28 << QString();
}

void VellPublicToolTest::subject()
{
    QFETCH(int, dbType);
    QFETCH(QString, subject);
    const QString arg = QString::number(dbType);

    const Run plain = run({QStringLiteral("subject"), arg});
    QCOMPARE(plain.status, subject.isNull() ? 1 : 0);
    // value(1) gives an empty string when the program printed no second line, so the comparison
    // fails where at(1) would stop the whole run.
    QCOMPARE(lines(plain.out).value(1).simplified(),
        arg + QLatin1Char(' ') + (subject.isNull() ? QStringLiteral("-") : subject));

    const QJsonObject row = parseJson(run({QStringLiteral("--json"), QStringLiteral("subject"), arg}).out)
                                .value(QStringLiteral("subjects"))
                                .toArray()
                                .at(0)
                                .toObject();
    QCOMPARE(row.value(QStringLiteral("dbType")).toInt(), dbType);
    // The null case needs a check of its own, since toString() would turn both null and a missing
    // member into an empty string.
    if (subject.isNull())
        QVERIFY(row.value(QStringLiteral("subject")).isNull());
    else
        QCOMPARE(row.value(QStringLiteral("subject")).toString(), subject);
}

// The expected counts and titles are written out below. A row added to or taken from one of the
// program's tables needs a change here too, in the count and in the title.
void VellPublicToolTest::tablesListEveryRow()
{
    const Run json = run({QStringLiteral("tables"), QStringLiteral("--json")});
    QCOMPARE(json.status, 0);
    const QJsonObject tables = parseJson(json.out);

    // The sizes of the tables: a row that the key scan missed shows here.
    // Instance() fills the first four; the scoring tables only a derived
    // class does, and the output must say so.
    struct Table
    {
        const char *name;
        const char *key;
        int rows;
        const char *title;
    };
    const Table sizes[] = {
        {"errorRemarks", "id", 125, "Error remarks (125 rows)\n"},
        {"projectFileSuffixes", "code", 27, "Project file suffixes (27 rows)\n"},
        {"subjectCodes", "code", 36, "Subject codes (36 rows)\n"},
        {"subjectsByDBType", "dbType", 12, "Subjects by DB type (12 rows)\n"},
        {"analyticSystems", "system", 17,
            "Analysis systems (17 rows after a derived class's InitAnalyticSystem(); none on Instance())\n"},
        {"effectiveSystems", "system", 17,
            "Effective systems (17 rows after a derived class's InitEffectiveSystem(); none on Instance())\n"},
        {"onlineScoreTypes", "code", 32,
            "Online score types (32 rows after a derived class's InitOnlineScoreType(); none on Instance())\n"},
    };
    // One member per table and one more, "emptyOnInstance", which is checked next. A table that
    // the program lists but this array lacks fails here.
    QCOMPARE(tables.size(), int(std::size(sizes)) + 1);
    QCOMPARE(tables.value(QStringLiteral("emptyOnInstance")).toArray(),
        QJsonArray({QStringLiteral("analyticSystems"), QStringLiteral("effectiveSystems"),
            QStringLiteral("onlineScoreTypes")}));
    const Run plain = run({QStringLiteral("tables")});
    QCOMPARE(plain.status, 0);
    // Each title holds " rows" once, so the count equals the number of tables. It would also rise
    // if a table's content contained that word after a space.
    QCOMPARE(plain.out.count(" rows"), int(std::size(sizes)));
    for (const Table &table : sizes) {
        const QJsonArray rows = tables.value(QLatin1String(table.name)).toArray();
        QVERIFY2(rows.size() == table.rows, table.name);
        // A title must be the first line or follow a blank line, so tables that run into each
        // other fail, as does a title quoted inside a row.
        QVERIFY2(
            plain.out.startsWith(table.title) || plain.out.contains("\n\n" + QByteArray(table.title)), table.title);
        // In ascending key order, as the tables hold them.
        for (int i = 1; i < rows.size(); ++i) {
            const QJsonValue previous = rows.at(i - 1).toObject().value(QLatin1String(table.key));
            const QJsonValue current = rows.at(i).toObject().value(QLatin1String(table.key));
            // The comparison is strict, so it finds duplicate keys as well as a wrong order. Codes
            // compare as strings and numbers as integers: 9 comes before 10 as a key, although
            // "10" comes before "9" as text.
            QVERIFY2(current.isString() ? previous.toString() < current.toString() : previous.toInt() < current.toInt(),
                table.name);
        }
    }

    // Returns the first row whose key equals the one asked for. Without a match the object is
    // empty, its members read as "" or 0, and the comparisons below fail.
    const auto find = [&tables](const char *table, const char *keyName, const QJsonValue &key) {
        for (const QJsonValue &row : tables.value(QLatin1String(table)).toArray()) {
            if (row.toObject().value(QLatin1String(keyName)) == key)
                return row.toObject();
        }
        return QJsonObject();
    };
    // Single rows from each table, to show that keys and values belong together, which counts and
    // order alone would not.
    QCOMPARE(find("errorRemarks", "id", 1001).value(QStringLiteral("text")).toString(),
        QStringLiteral("待评分工程文件不存在"));
    QCOMPARE(find("projectFileSuffixes", "code", QStringLiteral("KEVXS")).value(QStringLiteral("dbType")).toInt(), 2);
    QCOMPARE(find("subjectCodes", "code", QStringLiteral("ZOB")).value(QStringLiteral("dbType")).toInt(), 40);
    QCOMPARE(find("subjectsByDBType", "dbType", 39).value(QStringLiteral("code")).toString(), QStringLiteral("ZOB"));
    QCOMPARE(find("analyticSystems", "system", 22).value(QStringLiteral("code")).toString(), QStringLiteral("KURS"));
    QCOMPARE(find("effectiveSystems", "system", 4).value(QStringLiteral("codes")).toArray(),
        QJsonArray(
            {QStringLiteral("KEVPF"), QStringLiteral("KEVS"), QStringLiteral("KEVS_OL"), QStringLiteral("KEVPF_OL")}));
    QCOMPARE(find("onlineScoreTypes", "code", QStringLiteral("TESSARO")).value(QStringLiteral("type")).toInt(), 21);
    QVERIFY(plain.out.contains("  4  KEVPF, KEVS, KEVS_OL, KEVPF_OL\n"));
    const QByteArray help = run({QStringLiteral("help"), QStringLiteral("tables")}).out;
    QVERIFY2(help.contains("only a class derived from\nQPublicData fills them") && !help.contains("seven"),
        help.constData());
    QVERIFY(plain.out.contains(QStringLiteral(" 1699  ZOB生产组件未知错误\n").toUtf8()));
}

// Value and precision are strings because they go to the program exactly as written. The expected
// texts show the rules: zeros at the end of the decimals go and then a bare point, but a negative
// precision leaves all six decimals.
void VellPublicToolTest::number_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("precision");
    QTest::addColumn<QString>("text");

    QTest::newRow("rounded") << QStringLiteral("3.14159") << QStringLiteral("2") << QStringLiteral("3.14");
    QTest::newRow("negative value, zeros trimmed")
        << QStringLiteral("-1.2") << QStringLiteral("3") << QStringLiteral("-1.2");
    QTest::newRow("whole number loses its point")
        << QStringLiteral("100") << QStringLiteral("2") << QStringLiteral("100");
    QTest::newRow("negative precision, untrimmed")
        << QStringLiteral("1.5") << QStringLiteral("-1") << QStringLiteral("1.500000");
    // With two decimals the value rounds to -0.00; the trimming leaves "-0", and the sign is
    // expected to stay.
    QTest::newRow("sign kept on a zero") << QStringLiteral("-0.004") << QStringLiteral("2") << QStringLiteral("-0");
    QTest::newRow("NaN") << QStringLiteral("nan") << QStringLiteral("2") << QStringLiteral("0");
    QTest::newRow("infinity") << QStringLiteral("inf") << QStringLiteral("2") << QStringLiteral("inf");
    // Starts with a dash but must be taken as a value and not as an option.
    QTest::newRow("negative infinity, an argument")
        << QStringLiteral("-inf") << QStringLiteral("2") << QStringLiteral("-inf");
    QTest::newRow("negative value and precision")
        << QStringLiteral("-1.5") << QStringLiteral("-1") << QStringLiteral("-1.500000");
}

void VellPublicToolTest::number()
{
    QFETCH(QString, value);
    QFETCH(QString, precision);
    QFETCH(QString, text);

    const Run plain = run({QStringLiteral("number"), value, precision});
    QCOMPARE(plain.status, 0);
    // The whole output is compared, so a header, padding or a second line would fail: a script can
    // use the text as it is.
    QCOMPARE(plain.out, text.toUtf8() + '\n');

    const Run json = run({QStringLiteral("number"), QStringLiteral("--json"), value, precision});
    QCOMPARE(json.status, 0);
    const QJsonObject result = parseJson(json.out);
    QCOMPARE(result.value(QStringLiteral("text")).toString(), text);
    // The value comes back as a string, in the caller's own spelling. JSON numbers cannot hold inf
    // or nan, and toString() gives an empty string for a number, so a numeric member would fail
    // here.
    QCOMPARE(result.value(QStringLiteral("value")).toString(), value);
    QCOMPARE(result.value(QStringLiteral("precision")).toInt(), precision.toInt());
}

// Runs the command twice in the same temporary folder, so that the second folder must differ from
// the first and leave it in place.
void VellPublicToolTest::unpackDirMakesAFolder()
{
    const Run plain = run({QStringLiteral("unpack-dir")});
    QCOMPARE(plain.status, 0);
    const QStringList out = lines(plain.out);
    QCOMPARE(out.size(), 1);
    const QFileInfo folder(out.at(0));
    // The folder must lie directly in the temporary folder that run() passes on. Both sides are
    // made absolute, so their spelling does not matter.
    QCOMPARE(folder.absolutePath(), QFileInfo(m_tmp->path()).absoluteFilePath());
    QVERIFY(folder.isDir());
    QVERIFY(QDir(out.at(0)).isEmpty());

    const Run json = run({QStringLiteral("unpack-dir"), QStringLiteral("--json")});
    QCOMPARE(json.status, 0);
    const QString path = parseJson(json.out).value(QStringLiteral("path")).toString();
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(path != out.at(0));
    // Exactly the two folders from the two runs: nothing else was created beside them, and the
    // second run did not remove the first one's.
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 2);
}

void VellPublicToolTest::deleteFolder()
{
    const QString folder = m_tmp->filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    QFile file(folder + QStringLiteral("/sub/file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An open file can keep Windows from removing the folder around it, so it is closed before the
    // program runs.
    file.close();

    const Run removed = run({QStringLiteral("delete-folder"), folder});
    QCOMPARE(removed.status, 0);
    QCOMPARE(removed.out, "removed: " + folder.toUtf8() + '\n');
    QVERIFY(!QFileInfo::exists(folder));

    // The same path again, now gone. That is a failed answer and not a usage error: status 1, with
    // the result still on stdout.
    const Run missing = run({QStringLiteral("delete-folder"), folder});
    QCOMPARE(missing.status, 1);
    QCOMPARE(missing.out, "not removed: " + folder.toUtf8() + '\n');

    QVERIFY(QDir().mkpath(folder));
    const Run json = run({QStringLiteral("--json"), QStringLiteral("delete-folder"), folder});
    QCOMPARE(json.status, 0);
    const QJsonObject result = parseJson(json.out);
    QCOMPARE(result.value(QStringLiteral("path")).toString(), folder);
    QCOMPARE(result.value(QStringLiteral("removed")).toBool(false), true);
    QVERIFY(!QFileInfo::exists(folder));
}

// "named" is a part of the message that must appear, mostly the offending argument in quotes or
// the missing operand. Rows with --json among their arguments also get the JSON form checked in
// usageError().
void VellPublicToolTest::usageError_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named");

    // "@folder@" stands for a folder that must survive.
    QTest::newRow("no command") << arguments({}) << QStringLiteral("missing command");
    QTest::newRow("unknown command") << arguments({"frobnicate", "1"}) << QStringLiteral("'frobnicate'");
    QTest::newRow("unknown option") << arguments({"--bogus", "tables"}) << QStringLiteral("'--bogus'");
    QTest::newRow("dbtype without a file") << arguments({"dbtype"}) << QStringLiteral("FILE");
    QTest::newRow("id that is not a number") << arguments({"remark", "503", "abc"}) << QStringLiteral("'abc'");
    QTest::newRow("id out of range") << arguments({"remark", "99999999999"})
                                     << QStringLiteral("ID '99999999999' is out of range");
    QTest::newRow("precision out of range")
        << arguments({"number", "1", "-99999999999"}) << QStringLiteral("PRECISION '-99999999999' is out of range");
    QTest::newRow("DB type that is not a number") << arguments({"subject", "12x"}) << QStringLiteral("'12x'");
    QTest::newRow("precision that is not a number") << arguments({"number", "1.5", "two"}) << QStringLiteral("'two'");
    QTest::newRow("fractional precision") << arguments({"number", "1.5", "2.0"}) << QStringLiteral("'2.0'");
    QTest::newRow("value that is not a number") << arguments({"number", "1,5", "2"}) << QStringLiteral("'1,5'");
    QTest::newRow("number without its precision") << arguments({"number", "1.5"}) << QStringLiteral("PRECISION");
    QTest::newRow("number with an extra argument") << arguments({"number", "1", "2", "3"}) << QStringLiteral("'3'");
    QTest::newRow("tables with an argument") << arguments({"tables", "all"}) << QStringLiteral("'all'");
    QTest::newRow("JSON asked: the error in JSON too") << arguments({"--json", "remark", "x"}) << QStringLiteral("'x'");
    // The mistake comes before --json on the command line, and the answer must be in JSON all the
    // same.
    QTest::newRow("JSON asked after the unknown option")
        << arguments({"--bogus", "tables", "--json"}) << QStringLiteral("unknown option '--bogus'");
    QTest::newRow("unpack-dir with an argument") << arguments({"unpack-dir", "x"}) << QStringLiteral("'x'");
    QTest::newRow("delete-folder without a folder") << arguments({"delete-folder"}) << QStringLiteral("DIR");
    QTest::newRow("delete-folder with two folders")
        << arguments({"delete-folder", "@folder@", "@folder@"}) << QStringLiteral("'@folder@'");
    // A negative number is an argument only where the command takes numbers.
    QTest::newRow("negative number given to dbtype") << arguments({"dbtype", "-5",
        "\x01"
        "0"}) << QStringLiteral("unknown option '-5'");
    QTest::newRow("negative number given to delete-folder")
        << arguments({"delete-folder", "-1"}) << QStringLiteral("unknown option '-1'");
    QTest::newRow("negative number before the command")
        << arguments({"-1", "remark"}) << QStringLiteral("unknown option '-1'");
    // Arguments spelt as a stand-in for a negative number stay what they are.
    QTest::newRow("precision spelt \\x01 and a digit") << arguments({"number", "-1",
        "\x01"
        "0"}) << QStringLiteral("PRECISION '\\x010' is not an integer");
    // The literal is split because a hex escape takes all the hex digits that follow it: "\x010"
    // would be the one character 0x10. In two pieces it is the character 0x01 followed by "0",
    // which the message shows as \x010.
    QTest::newRow("id spelt \\x01 and a digit") << arguments({"remark", "-1",
        "\x01"
        "0"}) << QStringLiteral("ID '\\x010' is not an integer");
    QTest::newRow("dash as a file") << arguments({"dbtype", "vass.json", "-"}) << QStringLiteral("FILE '-'");
    QTest::newRow("dash as a folder") << arguments({"delete-folder", "-"}) << QStringLiteral("DIR '-'");
    QTest::newRow("help for an unknown command")
        << arguments({"help", "frobnicate"}) << QStringLiteral("unknown command 'frobnicate'");
    QTest::newRow("help for two commands")
        << arguments({"help", "dbtype", "remark"}) << QStringLiteral("unexpected argument 'remark'");
}

void VellPublicToolTest::usageError()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    const QString folder = m_tmp->filePath(QStringLiteral("keep"));
    // Stands in for the user's data: the rows with "@folder@" name it, and the last check shows
    // that a call refused for its usage did not delete it.
    QVERIFY(QDir().mkpath(folder));
    args.replaceInStrings(QStringLiteral("@folder@"), folder);
    // The message quotes the real path, so the expected text needs the same replacement as the
    // arguments.
    named.replace(QStringLiteral("@folder@"), folder);

    const Run result = run(args);
    QCOMPARE(result.status, 2);
    // The error, then where the usage is; with --json also one object on stdout.
    const QByteArray tryHelp = "Try '" + toolName().toUtf8() + " --help'.\n";
    // Two lines in all, the message and the hint. The count fails if a second message or the full
    // help is printed as well.
    QVERIFY2(result.err.endsWith("\n" + tryHelp) && result.err.count('\n') == 2, result.err.constData());
    QVERIFY2(result.err.startsWith(messagePrefix()) && QString::fromUtf8(result.err).contains(named),
        result.err.constData());
    if (args.contains(QStringLiteral("--json"))) {
        const QJsonObject json = parseJson(result.out);
        QCOMPARE(json.keys(), QStringList {QStringLiteral("error")});
        // The JSON text carries neither the program's name nor the hint. With both added it must
        // equal stderr byte for byte, so the two forms cannot drift apart.
        QCOMPARE(
            messagePrefix() + json.value(QStringLiteral("error")).toString().toUtf8() + '\n' + tryHelp, result.err);
    } else {
        QVERIFY2(result.out.isEmpty(), result.out.constData());
    }
    // Nothing created or deleted: the temporary folder holds only the folder made above.
    QCOMPARE(
        QDir(m_tmp->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList {QStringLiteral("keep")});
}

#ifndef Q_OS_WIN
namespace
{
// Runs @p args, the program first, with stdout and stderr in files (an
// empty @p out: stdout closed), in a child of its own; returns its exit
// status, or 126 if it died.
int runToFiles(const QList<QByteArray> &args, const QByteArray &out, const QByteArray &err)
{
    // The pointers refer to the byte arrays in "args", which live until this function returns.
    // execv() takes pointers to non-const characters, hence the cast, and needs the null pointer
    // at the end to find the end of the list.
    std::vector<char *> argv;
    for (const QByteArray &arg : args)
        argv.push_back(const_cast<char *>(arg.constData()));
    argv.push_back(nullptr);
    const int code = ChildProcess::exitCode([&] {
        // stderr is redirected first. A failure here or with stdout ends the child with 125, a
        // status that no test expects, so it cannot pass for an answer of the program.
        const int errFd = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errFd < 0 || ::dup2(errFd, 2) < 0)
            return 125;
        // With descriptor 1 closed, the next file that the program opens would get that number,
        // since the system hands out the lowest free one. The row "a closed standard output" in
        // messages_data() depends on this state.
        if (out.isEmpty()) {
            ::close(1);
        } else {
            const int outFd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (outFd < 0 || ::dup2(outFd, 1) < 0)
                return 125;
        }
        ::execv(argv[0], argv.data());
        // Reached only when execv() failed, because on success the program has replaced this code.
        return 127;
    });
    return code == -1 ? 126 : code;
}

// A file that cannot be opened reads as empty. The callers expect some text, so their checks then
// fail.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace
#endif

// Each message whole, as a person sees it: "@tool@" stands for the
// program's name, "@tmp@" for the test's folder, "@any@" for the system's
// own text up to the end of the line.
void VellPublicToolTest::messages_data()
{
    // Unlike usageError_data(), these rows give the complete stderr and stdout, and an empty text
    // means that nothing at all may be printed. "closeStdout" selects the way through
    // runToFiles().
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("closeStdout");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("out");

    const QString tryHelp = QStringLiteral("Try '@tool@ --help'.\n");
    QTest::newRow("usage error, then where the usage is")
        << arguments({"frobnicate"}) << false << 2 << QStringLiteral("@tool@: unknown command 'frobnicate'\n") + tryHelp
        << QString();
    // The object is compared with its line breaks and its indentation of four spaces, so a change
    // of the JSON layout shows here.
    QTest::newRow("usage error with --json: one object on stdout")
        << arguments({"--json", "remark", "x"}) << false << 2
        << QStringLiteral("@tool@: remark: ID 'x' is not an integer\n") + tryHelp
        << QStringLiteral("{\n    \"error\": \"remark: ID 'x' is not an integer\"\n}\n");
    // The second "@any@" covers the rest of the table row, and the first one the header, whose
    // spacing depends on the length of the path.
    QTest::newRow("the path named once") << arguments({"dbtype", "@tmp@/nowhere.json"}) << false << 1
                                         << QStringLiteral("@tool@: @tmp@/nowhere.json: cannot open the file: @any@\n")
                                         << QStringLiteral("@any@\n@tmp@/nowhere.json @any@\n");
    // With no path to name, the message starts with the command instead.
    QTest::newRow("an empty path names the command")
        << arguments({"delete-folder", ""}) << false << 1
        << QStringLiteral("@tool@: delete-folder: the path is empty\n") << QStringLiteral("not removed: \n");
    QTest::newRow("a number too large for a double")
        << arguments({"number", "1e400", "2"}) << false << 2
        << QStringLiteral("@tool@: number: VALUE '1e400' is out of range (a double holds magnitudes from "
                          "4.94066e-324 to 1.79769e+308, and 0)\n")
            + tryHelp
        << QString();
    QTest::newRow("a number too small for a double")
        << arguments({"number", "-1e-400", "2"}) << false << 2
        << QStringLiteral("@tool@: number: VALUE '-1e-400' is out of range (a double holds magnitudes from "
                          "4.94066e-324 to 1.79769e+308, and 0)\n")
            + tryHelp
        << QString();
    QTest::newRow("no number at all") << arguments({"number", "1,5", "2"}) << false << 2
                                      << QStringLiteral("@tool@: number: VALUE '1,5' is not a number\n") + tryHelp
                                      << QString();
#ifndef Q_OS_WIN
    // Not the text of whatever file took its descriptor.
    QTest::newRow("a closed standard output")
        << arguments({"tables"}) << true << 3 << QStringLiteral("@tool@: write error: Bad file descriptor\n")
        << QString();
#endif
}

void VellPublicToolTest::messages()
{
    QFETCH(QStringList, args);
    QFETCH(bool, closeStdout);
    QFETCH(int, status);
    QFETCH(QString, err);
    QFETCH(QString, out);
    args.replaceInStrings(QStringLiteral("@tmp@"), m_tmp->path());
    // Builds a pattern for the whole output. The program's name and the folder are filled in first
    // and then escaped with the rest, so a dot in the path matches just a dot.
    const auto pattern = [this](QString text) {
        text = QRegularExpression::escape(
            text.replace(QStringLiteral("@tool@"), toolName()).replace(QStringLiteral("@tmp@"), m_tmp->path()));
        // The marker is searched for in its escaped form, because escape() has already put a
        // backslash before each "@". Its replacement stops at a line feed, so one marker cannot
        // swallow an additional line.
        text.replace(QRegularExpression::escape(QStringLiteral("@any@")), QStringLiteral("[^\\n]*"));
        // The anchors require a match from start to end, so an empty expected text matches empty
        // output alone.
        return QRegularExpression(QRegularExpression::anchoredPattern(text));
    };

    Run result;
    // run() always gives the program an open stdout, a pipe or a file, so this case starts the
    // program through runToFiles() with an empty name. That function sets neither the environment
    // nor the working folder that run() does. result.out stays empty, as the row expects.
    if (closeStdout) {
#ifndef Q_OS_WIN
        const QString errFile = m_tmp->filePath(QStringLiteral("err"));
        QList<QByteArray> argv {QByteArrayLiteral(VELLPUBLIC_TOOL)};
        for (const QString &arg : args)
            argv.append(arg.toUtf8());
        result.status = runToFiles(argv, QByteArray(), QFile::encodeName(errFile));
        result.err = readAll(errFile);
#endif
    } else {
        result = run(args);
    }
    QCOMPARE(result.status, status);
    QVERIFY2(pattern(err).match(QString::fromUtf8(result.err)).hasMatch(), result.err.constData());
    QVERIFY2(pattern(out).match(QString::fromUtf8(result.out)).hasMatch(), result.out.constData());
}

// "a\xff" decodes to "a" and U+FFFD, which encodes as "a\xef\xbf\xbd": the
// program would work on another file than the one given.
void VellPublicToolTest::argumentNotUtf8IsRefused_data()
{
    // "@" stands for the path of "a" in the temporary folder. Each row holds exactly one argument
    // that is not valid UTF-8, and it is the one the message must name.
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::newRow("delete-folder") << QList<QByteArray> {"delete-folder", "@\xff"};
    QTest::newRow("delete-folder, JSON") << QList<QByteArray> {"--json", "delete-folder", "@\xff"};
    QTest::newRow("dbtype, among good files") << QList<QByteArray> {"dbtype", "vass.json", "x\xff.vas5"};
    QTest::newRow("truncated sequence") << QList<QByteArray> {"delete-folder", "@\xc3"};
    // The three bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not allow
    // although the bytes have the right pattern.
    QTest::newRow("UTF-8 of a surrogate") << QList<QByteArray> {"delete-folder", "@\xed\xa0\x80"};
    QTest::newRow("unknown command") << QList<QByteArray> {"\xff"};
}

void VellPublicToolTest::argumentNotUtf8IsRefused()
{
#ifdef Q_OS_WIN
    QSKIP("Windows hands a program its arguments as UTF-16, not as bytes");
#endif
    QFETCH(QList<QByteArray>, args);
    // The folder that the argument would have reached.
    const QByteArray base = QFile::encodeName(m_tmp->path()) + "/a";
    const QString decoy = QFile::decodeName(base + "\xef\xbf\xbd");
    // Created so that there is something to lose: a program that decoded the argument loosely
    // would find this folder and delete it.
    QVERIFY(QDir().mkpath(decoy));
    // Found with the same round trip that run() uses to choose the shell.
    QByteArray bad;
    for (QByteArray &arg : args) {
        arg.replace('@', base);
        if (QString::fromUtf8(arg).toUtf8() != arg)
            bad = arg;
    }

    const Run result = run(args);
    QCOMPARE(result.status, 2);
    QString named;
    // Builds the name as the message shows it: ASCII bytes as they are and each byte from 0x80 on
    // as \x with two hex digits. An argument ending in "a" and 0xc3 is shown as a\xc3.
    for (const char byte : bad) {
        const auto b = static_cast<unsigned char>(byte);
        named += b < 0x80 ? QString(QLatin1Char(byte)) : QStringLiteral("\\x%1").arg(int(b), 2, 16);
    }
    const QString error = QStringLiteral("argument '%1' is not valid UTF-8").arg(named);
    QCOMPARE(result.err, messagePrefix() + error.toUtf8() + "\nTry '" + toolName().toUtf8() + " --help'.\n");
    if (args.contains("--json"))
        QCOMPARE(parseJson(result.out), QJsonObject({{QStringLiteral("error"), error}}));
    else
        QVERIFY2(result.out.isEmpty(), result.out.constData());
    // The decoy must still be there, whichever command was refused.
    QVERIFY(QFileInfo(decoy).isDir());
}

// A name with a line feed must not print a line of its own; JSON escapes by
// itself and gives the name as it is.
void VellPublicToolTest::textOutputEscapesControlCharacters()
{
#ifndef Q_OS_WIN // where no file name holds a control character
    // Printed raw, this name would end its line and start another one, "removed: x", that looks
    // like an answer of the program; the escape character would go on to change the terminal's
    // style.
    const QString folder = m_tmp->filePath(QStringLiteral("n\nremoved: x\t\x1b[1m"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray shown = m_tmp->path().toUtf8() + "/n\\nremoved: x\\t\\x1b[1m";

    const Run removed = run({QStringLiteral("delete-folder"), folder});
    QCOMPARE(removed.status, 0);
    QCOMPARE(removed.out, "removed: " + shown + '\n');
    const Run missing = run({QStringLiteral("delete-folder"), folder});
    QCOMPARE(missing.status, 1);
    QCOMPARE(missing.out, "not removed: " + shown + '\n');

    // The first run removed the folder, so it is made again for the JSON run.
    QVERIFY(QDir().mkpath(folder));
    const Run json = run({QStringLiteral("--json"), QStringLiteral("delete-folder"), folder});
    QCOMPARE(json.status, 0);
    QCOMPARE(parseJson(json.out).value(QStringLiteral("path")).toString(), folder);

#endif
    // Neither the line feed nor the missing file matters to the suffix, so the status is 0. The
    // header and two rows make three lines; an unescaped line feed would make four.
    const Run dbtype = run({QStringLiteral("dbtype"), QStringLiteral("a\nb.vas5"), QStringLiteral("office.vas5")});
    QCOMPARE(dbtype.status, 0);
    QCOMPARE(lines(dbtype.out).size(), 3);
    QVERIFY2(dbtype.out.contains("a\\nb.vas5"), dbtype.out.constData());

    // The same rule for messages on stderr, here for a command name.
    const Run usage = run({QStringLiteral("no\ncommand")});
    QCOMPARE(usage.status, 2);
    QCOMPARE(
        usage.err, messagePrefix() + "unknown command 'no\\ncommand'\nTry '" + toolName().toUtf8() + " --help'.\n");
}

void VellPublicToolTest::helpAndVersion()
{
    const Run help = run({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    for (const char *word :
        {"dbtype", "remark", "subject", "tables", "number", "unpack-dir", "delete-folder", "--json", "Exit status:"})
        QVERIFY2(help.out.contains(word), word);
    // The line feed and the spaces around the digit tie it to the list of exit statuses, so a
    // digit elsewhere in the help does not count.
    for (const char *status : {"\n  0  ", "\n  1  ", "\n  2  "})
        QVERIFY2(help.out.contains(status), status);
    // Where bugs go, last, as help2man expects it.
    QVERIFY2(help.out.contains(QByteArray("\n\nReport bugs to <") + VELLPUBLIC_BUG_REPORT_URL + ">, with what\n\""
                 + toolName().toUtf8() + " --version\" prints.\n")
            && help.out.endsWith(" prints.\n"),
        help.out.constData());

    // The Qt 6 build's program has a name of its own, so that both builds
    // can share a prefix; each names the Qt it runs on.
    QCOMPARE(toolName(), QT_VERSION_MAJOR == 5 ? QStringLiteral("vellpublic") : QStringLiteral("vellpublicqt6"));
    const Run version = run({QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    // qVersion() gives the version of the Qt that this test runs on, so the test and the program
    // must load the same one.
    QCOMPARE(version.out, toolName().toUtf8() + " " VELLPUBLIC_PROJECT_VERSION " (Qt " + qVersion() + ")\n");
}

// Characters below U+0100 are shown with two hex digits, others in the BMP with four and those
// above it with eight. Where "shown" equals the character's own UTF-8 the character must pass
// unchanged, which guards against escaping all that is not ASCII.
void VellPublicToolTest::outputEscapesInvisibleCharacters_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("right-to-left override") << QStringLiteral("\u202e") << QByteArray("\\u202e");
    QTest::newRow("line separator") << QStringLiteral("\u2028") << QByteArray("\\u2028");
    QTest::newRow("paragraph separator") << QStringLiteral("\u2029") << QByteArray("\\u2029");
    QTest::newRow("zero-width space") << QStringLiteral("\u200b") << QByteArray("\\u200b");
    QTest::newRow("byte order mark") << QStringLiteral("\ufeff") << QByteArray("\\ufeff");
    QTest::newRow("next line, a C1 control") << QStringLiteral("\u0085") << QByteArray("\\x85");
    // QString holds this character as two surrogates. It must come out as one escape for the code
    // point and not as two for the halves.
    QTest::newRow("format character above the BMP") << QStringLiteral("\U000e0001") << QByteArray("\\U000e0001");
    QTest::newRow("line feed") << QStringLiteral("\n") << QByteArray("\\n");
    QTest::newRow("escape") << QStringLiteral("\x1b") << QByteArray("\\x1b");
    QTest::newRow("CJK character stays") << QStringLiteral("工") << QStringLiteral("工").toUtf8();
    QTest::newRow("accented letter stays") << QStringLiteral("é") << QStringLiteral("é").toUtf8();
}

// In the table, in messages and in JSON, where the escape reads back as the
// character.
void VellPublicToolTest::outputEscapesInvisibleCharacters()
{
    QFETCH(QString, character);
    QFETCH(QByteArray, shown);
    // Whether the character itself must be absent (a line feed of its own
    // ends each line).
    const bool escaped = shown != character.toUtf8() && character != QLatin1String("\n");
    // The two names cover both streams in one run: the known suffix gives a plain table row, the
    // unknown one a row and also a message on stderr. That second name is why the status is 1.
    const QString known = QLatin1Char('a') + character + QLatin1String("b.vas5");
    const QString unknown = QLatin1Char('a') + character + QLatin1String("b.nosuffix");

    const Run plain = run({QStringLiteral("dbtype"), known, unknown});
    QCOMPARE(plain.status, 1);
    QCOMPARE(lines(plain.out).size(), 3);
    QVERIFY2(plain.out.contains("\na" + shown + "b.vas5 "), plain.out.constData());
    QVERIFY2(plain.err.startsWith(messagePrefix() + "a" + shown + "b.nosuffix: "), plain.err.constData());
    // One message on one line, also in the row whose character is itself a line feed.
    QCOMPARE(plain.err.count('\n'), 1);
    if (escaped) {
        QVERIFY(!plain.out.contains(character.toUtf8()));
        QVERIFY(!plain.err.contains(character.toUtf8()));
    }

    const Run json = run({QStringLiteral("--json"), QStringLiteral("dbtype"), known, unknown});
    QCOMPARE(json.status, 1);
    const QJsonArray files = parseJson(json.out).value(QStringLiteral("files")).toArray();
    // Parsing undoes the JSON escapes, so the paths must equal the names given, while the check
    // below looks at the raw bytes.
    QCOMPARE(files.at(0).toObject().value(QStringLiteral("path")).toString(), known);
    QCOMPARE(files.at(1).toObject().value(QStringLiteral("path")).toString(), unknown);
    if (escaped)
        QVERIFY2(!json.out.contains(character.toUtf8()), json.out.constData());
}

void VellPublicToolTest::doubleDashEndsTheOptions()
{
    // Without "--" the name would be read as an option. The file need not exist, since the suffix
    // decides the type.
    const Run plain = run({QStringLiteral("dbtype"), QStringLiteral("--"), QStringLiteral("-a.vas5")});
    QCOMPARE(plain.status, 0);
    QCOMPARE(lines(plain.out).value(1).simplified(), QStringLiteral("-a.vas5 12 - VAS5"));

    // The first --json is the option and takes effect; the last word begins the same way but,
    // after "--", is a file name.
    const Run json = run(
        {QStringLiteral("--json"), QStringLiteral("dbtype"), QStringLiteral("--"), QStringLiteral("--json.vas5")});
    QCOMPARE(json.status, 0);
    const QJsonObject row = parseJson(json.out).value(QStringLiteral("files")).toArray().at(0).toObject();
    QCOMPARE(row.value(QStringLiteral("path")).toString(), QStringLiteral("--json.vas5"));
    QCOMPARE(row.value(QStringLiteral("dbType")).toInt(), 12);
}

namespace
{
// The "reason" of a command's JSON: its own, or that of its one row.
QString reasonIn(const QJsonObject &json)
{
    // delete-folder and unpack-dir put the reason at the top level. The list commands put it in
    // their rows, so the fallback takes the object's first member, such as "files" or "remarks",
    // and reads row 0. It fits answers with one list and a single row.
    if (json.contains(QStringLiteral("reason")))
        return json.value(QStringLiteral("reason")).toString();
    return json.begin().value().toArray().at(0).toObject().value(QStringLiteral("reason")).toString();
}
} // namespace

// "@tmp@" stands for the test's temporary folder. Reasons are matched by
// their stable beginning; details may follow.
void VellPublicToolTest::reason_data()
{
    // "what" is the name before the reason in the text message: the path where there is one,
    // otherwise the command. An empty "tmpDir" leaves the TMPDIR that run() sets.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("tmpDir");

    QTest::newRow("missing file") << arguments({"dbtype", "@tmp@/nowhere.json"}) << QStringLiteral("@tmp@/nowhere.json")
                                  << QStringLiteral("cannot open the file: ") << QString();
    QTest::newRow("not well-formed XML") << arguments({"dbtype", "@tmp@/broken.xml"})
                                         << QStringLiteral("@tmp@/broken.xml") << QStringLiteral("well-formed XML")
                                         << QString();
    QTest::newRow("document element not Project")
        << arguments({"dbtype", "@tmp@/other.xml"}) << QStringLiteral("@tmp@/other.xml")
        << QStringLiteral("the document element is not \"Project\"") << QString();
    QTest::newRow("another product") << arguments({"dbtype", "other-product.xml"})
                                     << QStringLiteral("other-product.xml")
                                     << QStringLiteral("the product name is not TESSARO: \"VAS6\"") << QString();
    QTest::newRow("unknown subject code")
        << arguments({"dbtype", "unknown-subject.json"}) << QStringLiteral("unknown-subject.json")
        << QStringLiteral("no table row has the subject code") << QString();
    QTest::newRow("unknown suffix") << arguments({"dbtype", "x.nosuffix"}) << QStringLiteral("x.nosuffix")
                                    << QStringLiteral("no table row has the file suffix \"NOSUFFIX\"") << QString();
    QTest::newRow("error id without a row") << arguments({"remark", "505"}) << QStringLiteral("remark")
                                            << QStringLiteral("no table row has the error id 505") << QString();
    QTest::newRow("DB type without a subject code") << arguments({"subject", "14"}) << QStringLiteral("subject")
                                                    << QStringLiteral("no table row has the DB type 14") << QString();
    // The path leads back to the test's temporary folder itself, so a program that resolved it
    // would delete everything there.
    QTest::newRow("path ending in ..") << arguments({"delete-folder", "@tmp@/keep/.."})
                                       << QStringLiteral("@tmp@/keep/..")
                                       << QStringLiteral("the path ends in \".\" or \"..\"") << QString();
#ifndef Q_OS_WIN
    // The Windows layer gives one reason for every removal that fails.
    QTest::newRow("folder not found") << arguments({"delete-folder", "@tmp@/nowhere"})
                                      << QStringLiteral("@tmp@/nowhere") << QStringLiteral("not found: ") << QString();
    QTest::newRow("not a folder") << arguments({"delete-folder", "@tmp@/other.xml"})
                                  << QStringLiteral("@tmp@/other.xml") << QStringLiteral("not a folder") << QString();
    QTest::newRow("symbolic link") << arguments({"delete-folder", "@tmp@/link"}) << QStringLiteral("@tmp@/link")
                                   << QStringLiteral("the path is a symbolic link") << QString();
    // The one row that replaces TMPDIR. The message must mention the folder that the variable
    // names, so the same path serves as phrase and as value.
    QTest::newRow("TMPDIR names no folder") << arguments({"unpack-dir"}) << QStringLiteral("unpack-dir")
                                            << QStringLiteral("@tmp@/nowhere") << QStringLiteral("@tmp@/nowhere");
#endif
}

// The same reason in text and in JSON, and nothing removed.
void VellPublicToolTest::reason()
{
    QFETCH(QStringList, args);
    QFETCH(QString, what);
    QFETCH(QString, phrase);
    QFETCH(QString, tmpDir);
    const QString tmp = m_tmp->path();
    args.replaceInStrings(QStringLiteral("@tmp@"), tmp);
    what.replace(QStringLiteral("@tmp@"), tmp);
    phrase.replace(QStringLiteral("@tmp@"), tmp);
    tmpDir.replace(QStringLiteral("@tmp@"), tmp);
    // Both must outlive the two runs: "keep" is part of the path that ends in "..", and "target"
    // is where the symbolic link leads.
    for (const char *folder : {"keep", "target"})
        QVERIFY(QDir(tmp).mkdir(QLatin1String(folder)));
    struct Fixture
    {
        const char *name;
        const char *content;
    };
    // The first file leaves its elements open, so it is not well formed. The second is well formed
    // but has another document element. Each reaches a different reason.
    for (const Fixture &file : {Fixture {"broken.xml", "<Project><ProjectInfo>"}, Fixture {"other.xml", "<Other/>"}}) {
        QFile xml(m_tmp->filePath(QLatin1String(file.name)));
        QVERIFY(xml.open(QIODevice::WriteOnly) && xml.write(file.content) > 0);
    }
#ifndef Q_OS_WIN
    QVERIFY(QFile::link(m_tmp->filePath(QStringLiteral("target")), m_tmp->filePath(QStringLiteral("link"))));
#endif
    // m_environment overrides the TMPDIR that run() sets, in both runs below.
    if (!tmpDir.isEmpty())
        m_environment.insert(QStringLiteral("TMPDIR"), tmpDir);

    const Run plain = run(args);
    QCOMPARE(plain.status, 1);
    QVERIFY2(plain.err.startsWith(messagePrefix() + what.toUtf8() + ": "), plain.err.constData());
    QVERIFY2(QString::fromUtf8(plain.err).contains(phrase), plain.err.constData());

    const Run json = run(QStringList {QStringLiteral("--json")} + args);
    QCOMPARE(json.status, 1);
    // Here the reason stands in the object alone. Usage errors differ: with --json they appear on
    // stderr as well, as usageError() checks.
    QVERIFY2(json.err.isEmpty(), json.err.constData());
    const QString reason = reasonIn(parseJson(json.out));
    QVERIFY2(reason.contains(phrase), qPrintable(reason));
    // Rebuilds the text message from the JSON reason, so the two must agree to the last character,
    // details included, and the message must be a single line.
    QCOMPARE(QString::fromUtf8(plain.err),
        QStringLiteral("%1%2: %3\n").arg(QString::fromUtf8(messagePrefix()), what, reason));

    for (const char *folder : {"keep", "target"})
        QVERIFY(QFileInfo(m_tmp->filePath(QLatin1String(folder))).isDir());
}

void VellPublicToolTest::reasonForAnEntryThatStays_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("text") << false;
    QTest::newRow("JSON") << true;
}

// A file in a folder that its owner may not write to stays; to root every
// folder is writable, so the program runs as another user.
void VellPublicToolTest::reasonForAnEntryThatStays()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX permissions");
#else
    QFETCH(bool, json);
    const QString tree = m_tmp->filePath(QStringLiteral("tree"));
    const QString locked = tree + QLatin1String("/locked");
    QVERIFY(QDir().mkpath(locked));
    QFile file(locked + QLatin1String("/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Handing the entries over to the user that the program will run as leaves the mode of
    // "locked" as the one obstacle. The temporary folder is included because the child creates its
    // output files there. When the test does not run as root this names the current user, so
    // nothing changes.
    for (const QString &path : {m_tmp->path(), tree, locked, file.fileName()})
        QCOMPARE(::chown(QFile::encodeName(path).constData(), Unprivileged::uid(), Unprivileged::gid()), 0);
    // Deleting an entry needs write permission on the folder that holds it, not on the entry. With
    // 0555 "file" cannot be removed, so "locked" and "tree" stay too. This must come after the
    // file has been created.
    QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0555), 0);

    // A copy of the program beside the fixture: the build folder may lie
    // under one that the other user may not enter (/root).
    const QString program = m_tmp->filePath(QStringLiteral("vellpublic"));
    QVERIFY(QFile::copy(QStringLiteral(VELLPUBLIC_TOOL), program));
    QVERIFY(QFile::setPermissions(
        program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    // The messages are still expected to begin with toolName(), whatever this copy is called.
    QList<QByteArray> args {QFile::encodeName(program)};
    if (json)
        args.append("--json");
    args << "delete-folder" << QFile::encodeName(tree);
    const QString out = m_tmp->filePath(QStringLiteral("out"));
    const QString err = m_tmp->filePath(QStringLiteral("err"));
    // Opening the files and starting the program both happen after the change of user. When that
    // change fails the result is negative, and the check for status 1 reports it.
    const int status
        = Unprivileged::run([&] { return runToFiles(args, QFile::encodeName(out), QFile::encodeName(err)); });
    // Undone before the first check on the result, because a failing check returns at once and the
    // temporary folder could then not be cleaned up by its owner.
    QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0755), 0);

    QCOMPARE(status, 1);
    QVERIFY(QFileInfo::exists(file.fileName()));
    const QString phrase = QStringLiteral("could not be removed");
    if (json) {
        const QJsonObject result = parseJson(readAll(out));
        // The default of true makes a missing "removed" fail.
        QCOMPARE(result.value(QStringLiteral("removed")).toBool(true), false);
        QVERIFY2(result.value(QStringLiteral("reason")).toString().contains(phrase), readAll(out).constData());
    } else {
        QCOMPARE(readAll(out), "not removed: " + QFile::encodeName(tree) + '\n');
        const QString message = QString::fromUtf8(readAll(err));
        QVERIFY2(message.startsWith(QString::fromUtf8(messagePrefix()) + tree + QLatin1String(": "))
                && message.contains(phrase),
            qPrintable(message));
    }
#endif
}

// "makesFolder" marks the rows in which the program creates a folder before it tries to print the
// path; for those, the message must also say that the folder was removed again.
void VellPublicToolTest::writeErrorFails_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("makesFolder");

    // "@folder@" stands for a folder that the command removes.
    QTest::newRow("tables") << arguments({"tables"}) << false;
    QTest::newRow("tables, JSON") << arguments({"--json", "tables"}) << false;
    QTest::newRow("dbtype") << arguments({"dbtype", "office.vas5"}) << false;
    QTest::newRow("help") << arguments({"--help"}) << false;
    QTest::newRow("version") << arguments({"--version"}) << false;
    QTest::newRow("unpack-dir") << arguments({"unpack-dir"}) << true;
    QTest::newRow("unpack-dir, JSON") << arguments({"unpack-dir", "--json"}) << true;
    QTest::newRow("delete-folder") << arguments({"delete-folder", "@folder@"}) << false;
}

// As coreutils do: an answer that did not reach its reader fails, and a
// folder whose path nobody received does not stay.
void VellPublicToolTest::writeErrorFails()
{
    QFETCH(QStringList, args);
    QFETCH(bool, makesFolder);
    // Linux has this device: it opens like a file, but each write to it fails for lack of space.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    const QString folder = m_tmp->filePath(QStringLiteral("doomed"));
    QVERIFY(QDir().mkpath(folder));
    // Must be read before the next line replaces the placeholder.
    const bool removes = args.contains(QStringLiteral("@folder@"));
    args.replaceInStrings(QStringLiteral("@folder@"), folder);
    m_outputFile = QStringLiteral("/dev/full");

    const Run result = run(args);
    QCOMPARE(result.status, 3);
    // A single line, so the write error comes without the usage hint that follows a status of 2.
    QVERIFY2(result.err.startsWith(messagePrefix() + "write error: ") && result.err.count('\n') == 1,
        result.err.constData());
    if (makesFolder)
        QVERIFY2(result.err.contains(" was removed again\n"), result.err.constData());
    const QStringList left = QDir(m_tmp->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    // "doomed" stays unless the command was to delete it, and a lost answer does not bring it
    // back. A folder left behind by unpack-dir would be an extra entry and fail here.
    QCOMPARE(left, removes ? QStringList() : QStringList {QStringLiteral("doomed")});
}

// An empty command stands for the general help, which "help help" is expected to give too. The
// loop asks for each command's help in both spellings.
void VellPublicToolTest::helpFitsEightyColumns_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("command");

    QTest::newRow("--help") << arguments({"--help"}) << QString();
    QTest::newRow("-h") << arguments({"-h"}) << QString();
    QTest::newRow("help") << arguments({"help"}) << QString();
    QTest::newRow("help help") << arguments({"help", "help"}) << QString();
    for (const char *command : {"dbtype", "remark", "subject", "tables", "number", "unpack-dir", "delete-folder"}) {
        QTest::addRow("help %s", command) << arguments({"help", command}) << QString::fromLatin1(command);
        QTest::addRow("%s --help", command) << arguments({command, "--help"}) << QString::fromLatin1(command);
    }
}

void VellPublicToolTest::helpFitsEightyColumns()
{
    QFETCH(QStringList, args);
    QFETCH(QString, command);

    const Run help = run(args);
    QCOMPARE(help.status, 0);
    QVERIFY2(help.err.isEmpty(), help.err.constData());
    const QByteArray usage = "Usage: " + toolName().toUtf8() + (command.isEmpty() ? "" : " " + command.toUtf8());
    QVERIFY2(help.out.startsWith(usage), help.out.constData());
    // ASCII, so that a character is a column.
    for (const QByteArray &line : help.out.split('\n')) {
        // At most 79 characters, so that a terminal of 80 columns does not wrap the line.
        QVERIFY2(line.size() < 80, line.constData());
        for (const char c : line)
            QVERIFY2(c >= 0x20 && c < 0x7F, line.constData());
    }
}

// The examples that the help of number gives are what the program prints.
void VellPublicToolTest::helpOfNumberHoldsTrue()
{
    const QString help = QString::fromUtf8(run({QStringLiteral("help"), QStringLiteral("number")}).out);
    for (const char *words : {"negative PRECISION", "inf", "nan"})
        QVERIFY2(help.contains(QLatin1String(words)), words);
    // Takes value, precision and result from phrases such as "3.14159 2" in quotes, followed by
    // "gives 3.14,". The result is matched as briefly as possible and a comma or full stop before
    // the next space is left out, so 3.14 is captured. \s+ lets the phrase run over a line break.
    static const QRegularExpression example(QStringLiteral("\"(\\S+) (\\S+)\"\\s+gives\\s+(\\S+?)[,.]?(?=\\s)"));
    int examples = 0;
    for (auto it = example.globalMatch(help); it.hasNext(); ++examples) {
        const QRegularExpressionMatch match = it.next();
        const Run number = run({QStringLiteral("number"), match.captured(1), match.captured(2)});
        QCOMPARE(number.out, match.captured(3).toUtf8() + '\n');
    }
    // Guards the loop above: if the help were reworded so that the pattern found nothing, the loop
    // would compare nothing and pass.
    QCOMPARE(examples, 4);
}

void VellPublicToolTest::manualPageInstalled()
{
    // The build defines this folder as empty when it makes no manual page.
    if (QByteArrayLiteral(VELLPUBLIC_TOOL_MAN_DIR).isEmpty())
        QSKIP("no manual page in this build: help2man not found, or a cross or sanitizer build");
    QFile page(QStringLiteral(VELLPUBLIC_TOOL_MAN_DIR "/man1/") + toolName() + QLatin1String(".1"));
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
    // Without the escapes of the hyphens.
    const QByteArray text = page.readAll().replace("\\-", "-");
    // The version in the footer.
    QVERIFY2(text.contains(".TH " + toolName().toUpper().toUtf8() + " \"1\" ")
            && text.contains("\" \"VellPublic " VELLPUBLIC_PROJECT_VERSION "\" \"User Commands\"\n"),
        text.left(200).constData());
    // Sections of their own, not sub-headings of OPTIONS.
    for (const char *section : {"\n.SH \"EXIT STATUS\"\n.TP\n.B 0\n", "\n.TP\n.B 3\nthe output could not be written",
             "\n.SH FILES\n.TP\n.I share/bash-completion/completions/", "\n.SH \"REPORTING BUGS\"\nReport bugs to <",
             "\n.SH \"SEE ALSO\"\nThe API reference"})
        QVERIFY2(text.contains(section), section);
    // The help's "Exit status:" must have become the section checked above, and not remain as
    // plain text.
    QVERIFY(!text.contains("Exit status:"));
    // Each command's own help, under a heading of its own.
    QVERIFY(text.contains("\n.SH COMMANDS\n"));
    for (const char *command : {"dbtype", "remark", "subject", "tables", "number", "unpack-dir", "delete-folder"})
        QVERIFY2(text.contains("\n.SS \"" + QByteArray(command)), command);
    // The line break is part of the text, so wrapping the help of number differently needs a
    // change here.
    QVERIFY(text.contains("A negative PRECISION gives six\ndecimals"));
}

// "words" is what the user has typed after the program's name, the last word being the one to
// complete. "expected" lists the replies in order, and an empty list means that nothing may be
// offered.
void VellPublicToolTest::completion_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");

    // "@tmp@" stands for the current folder, which holds the folder "sub" and
    // the files "sfile" and "-dash.json".
    QTest::newRow("command") << arguments({"de"}) << arguments({"delete-folder"});
    QTest::newRow("commands") << arguments({"su"}) << arguments({"subject"});
    QTest::newRow("command after an option") << arguments({"--json", "t"}) << arguments({"tables"});
    QTest::newRow("option") << arguments({"tables", "--js"}) << arguments({"--json"});
    QTest::newRow("command to help with") << arguments({"help", "nu"}) << arguments({"number"});
    // "s" also begins "sfile", so this row fails if files are offered too.
    QTest::newRow("folders only for delete-folder")
        << arguments({"delete-folder", "@tmp@/s"}) << arguments({"@tmp@/sub"});
    QTest::newRow("files for dbtype") << arguments({"dbtype", "@tmp@/sf"}) << arguments({"@tmp@/sfile"});
    QTest::newRow("nothing for an id") << arguments({"remark", ""}) << QStringList();
    // After "--" every word is an argument: a file, never an option.
    QTest::newRow("no option after --") << arguments({"dbtype", "--", "--js"}) << QStringList();
    // The name is relative, so it is found only because bash runs in the temporary folder.
    QTest::newRow("a file after --") << arguments({"dbtype", "--", "-d"}) << arguments({"-dash.json"});
    QTest::newRow("options before --") << arguments({"--js"}) << arguments({"--json"});
}

void VellPublicToolTest::completion()
{
#ifdef Q_OS_WIN
    QSKIP("bash completion is for Unix shells");
#else
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        QSKIP("no bash");
    QVERIFY(QDir(m_tmp->path()).mkdir(QStringLiteral("sub")));
    for (const char *name : {"sfile", "-dash.json"}) {
        QFile file(m_tmp->filePath(QLatin1String(name)));
        // Opening for writing creates the file; it closes when "file" goes out of scope.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    words.replaceInStrings(QStringLiteral("@tmp@"), m_tmp->path());
    expected.replaceInStrings(QStringLiteral("@tmp@"), m_tmp->path());

    // As bash calls it: the words so far, the last one being completed.
    const QString script = QStringLiteral("source \"$0\" && complete -p \"$1\" >/dev/null || exit 3\n"
                                          "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _vellpublic\n"
                                          "for reply in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$reply\"; done\n");
    // After the script, bash takes the completion file as $0, the program's name as $1 and the
    // typed words after it. For "help nu" there are three parameters, so COMP_CWORD is 2 and
    // points at "nu", with the program's name at index 0. Status 3 means that the file could not
    // be sourced or registered no completion for that name.
    QProcess bash;
    bash.setWorkingDirectory(m_tmp->path());
    bash.start(QStringLiteral("bash"),
        QStringList {QStringLiteral("-c"), script,
            QStringLiteral(VELLPUBLIC_TOOL_SHARE_DIR "/bash-completion/completions/") + toolName(), toolName()}
            + words);
    QVERIFY(bash.waitForFinished(60000));
    QCOMPARE(bash.exitCode(), 0);
    // Each reply is printed on a line of its own, so the comparison covers the number and the
    // order of the replies.
    QCOMPARE(lines(bash.readAllStandardOutput()), expected);
#endif
}

// Creates a QCoreApplication and no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(VellPublicToolTest)

#include "vellpublictooltest.moc"
