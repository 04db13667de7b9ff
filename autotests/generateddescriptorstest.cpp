// GetDBTypeByFile on realistic descriptors made by descriptorgenerator.h
// from fixed seeds, and on the fuzzers' seeds, beside Qt 5's plain
// reading. A realistic descriptor gets exactly that answer, with no
// refusal; a fuzzer's seed may also get a named refusal.
//
// Qt 5's answers are stored by the digest of the bytes in
// generatedanswers.txt, the reference where the build's own plain reading
// is not (Qt 6) or cannot run beside the library (the DLL under wine).
// Qt 5 builds check every stored answer against their plain reading: after
// a change of the generator or the seeds, write the table again on a Qt 5
// build with
//   build/autotests/generateddescriptorstest --write-answers autotests/generatedanswers.txt

#include "descriptorgenerator.h"
#include "descriptororacle.h"
#include "scratchfiles.h"

#include <QDir>
#include <QTest>

#include <cstdio>

namespace
{

// About 6 MB of XML and 8 MB of JSON in all.
constexpr int XmlDescriptors = 400;
constexpr int JsonDescriptors = 400;

constexpr bool PlainReadingIsReference = QT_VERSION < QT_VERSION_CHECK(6, 0, 0);

struct Input
{
    QByteArray label;
    QString fileName;
    QByteArray bytes;
};

QList<Input> generated()
{
    QList<Input> inputs;
    for (int i = 0; i < XmlDescriptors; ++i) {
        const DescriptorGenerator::Descriptor d = DescriptorGenerator::xml(quint64(i));
        inputs.append({"xml/" + QByteArray::number(i), d.fileName, d.bytes});
    }
    for (int i = 0; i < JsonDescriptors; ++i) {
        const DescriptorGenerator::Descriptor d = DescriptorGenerator::json(quint64(i));
        inputs.append({"json/" + QByteArray::number(i), d.fileName, d.bytes});
    }
    return inputs;
}

QList<Input> fuzzSeeds()
{
    QList<Input> inputs;
#ifdef VELLPUBLIC_FUZZ_CORPUS
    for (const QString kind : {QStringLiteral("xml"), QStringLiteral("json")}) {
        const QDir dir(QStringLiteral(VELLPUBLIC_FUZZ_CORPUS "/") + kind);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                inputs.append(
                    {"seed/" + kind.toUtf8() + '/' + name.toUtf8(), QStringLiteral("seed.") + kind, file.readAll()});
        }
    }
#endif
    return inputs;
}

} // namespace

class GeneratedDescriptorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void realistic_data();
    void realistic();

    void fuzzSeed_data();
    void fuzzSeed();

private:
    void addRows(const QList<Input> &inputs);
    void check(bool refusalAllowed);

    ScratchFiles m_files;
    DescriptorOracle::Qt5Answers m_answers;
#ifdef Q_OS_UNIX
    // Forked first, while this process holds little.
    PlainReading::Server m_plain;
#endif
    int m_checked = 0;
    int m_qt6Differs = 0;
};

void GeneratedDescriptorsTest::initTestCase()
{
    QVERIFY(m_files.dir().isValid());
    QVERIFY(m_answers.load(QStringLiteral(":/generatedanswers.txt")));
#ifdef Q_OS_UNIX
    QVERIFY(m_plain.start());
#endif
}

void GeneratedDescriptorsTest::cleanupTestCase()
{
    qInfo("%d descriptors gave Qt 5's answer (%d answers stored)", m_checked, m_answers.size());
    if (!PlainReadingIsReference)
        qInfo("this build's own plain reading differs from Qt 5's on %d of them", m_qt6Differs);
}

void GeneratedDescriptorsTest::addRows(const QList<Input> &inputs)
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("qt5Answer");
    for (const Input &input : inputs)
        QTest::newRow(input.label.constData()) << input.fileName << input.bytes << m_answers.answer(input.bytes);
}

void GeneratedDescriptorsTest::check(bool refusalAllowed)
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, qt5Answer);
    QVERIFY2(qt5Answer >= 0,
        "no Qt 5 answer stored for these bytes: write generatedanswers.txt again (see the top of this file)");
    const QString path = m_files.write(fileName, content);
    QVERIFY(!path.isEmpty());
#ifdef Q_OS_UNIX
    const int plain = m_plain.read(path);
    if (PlainReadingIsReference) {
        QVERIFY2(plain == qt5Answer,
            ("the plain reading gives " + QByteArray::number(plain) + ", the stored answer "
                + QByteArray::number(qt5Answer) + ": write generatedanswers.txt again")
                .constData());
    } else if (plain != qt5Answer) {
        ++m_qt6Differs;
    }
#endif
    const PlainReading::Reading answer = DescriptorOracle::library(path);
    const DescriptorOracle::Verdict verdict = DescriptorOracle::judge(answer, qt5Answer);
    QVERIFY2(verdict == DescriptorOracle::Verdict::Agrees
            || (refusalAllowed && verdict == DescriptorOracle::Verdict::Refused),
        DescriptorOracle::describe(answer, qt5Answer).replace("plain reading", "Qt 5").constData());
    ++m_checked;
    QFile::remove(path);
}

void GeneratedDescriptorsTest::realistic_data()
{
    addRows(generated());
}

void GeneratedDescriptorsTest::realistic()
{
    check(false);
}

void GeneratedDescriptorsTest::fuzzSeed_data()
{
    addRows(fuzzSeeds());
}

void GeneratedDescriptorsTest::fuzzSeed()
{
#ifndef VELLPUBLIC_FUZZ_CORPUS
    QSKIP("the fuzzers' seeds are read from the source tree, on Linux");
#endif
    check(true);
}

#ifdef Q_OS_UNIX
// Writes Qt 5's answers for every input to @p path.
static int writeAnswers(const char *path)
{
    if (!PlainReadingIsReference) {
        std::fprintf(stderr, "the answers are Qt 5's: write them on a Qt 5 build\n");
        return 2;
    }
    QTemporaryDir dir;
    PlainReading::Server plain;
    QByteArray table = "# Qt 5's plain reading of the generated descriptors and the fuzzers' seeds:\n"
                       "# <digest of the bytes> <DB type> <label>. Written by generateddescriptorstest\n"
                       "# --write-answers on Qt 5.15 amd64.\n";
    for (const Input &input : generated() + fuzzSeeds()) {
        const QString file = dir.filePath(input.fileName);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(input.bytes) != input.bytes.size())
            return 1;
        out.close();
        const int answer = plain.read(file);
        if (answer < 0) {
            std::fprintf(stderr, "%s: the plain reading crashed or did not end\n", input.label.constData());
            return 1;
        }
        table += DescriptorOracle::Qt5Answers::line(input.bytes, answer, input.label);
    }
    QFile out(QFile::decodeName(path));
    return out.open(QIODevice::WriteOnly) && out.write(table) == table.size() ? 0 : 1;
}
#endif

int main(int argc, char **argv)
{
#ifdef Q_OS_UNIX
    if (argc == 3 && qstrcmp(argv[1], "--write-answers") == 0)
        return writeAnswers(argv[2]);
#endif
    GeneratedDescriptorsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "generateddescriptorstest.moc"
