// Every lookup of the registry, and GetDBTypeByFile on the suffix, JSON and
// XML paths, from eight threads at once on one live registry. Each thread
// must see exactly what one thread alone sees; built with ThreadSanitizer,
// the run also shows that the lookups only read.

#include "tablekeys.h"
#include "vellpublic.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

namespace
{

const int threadCount = 8;
const int passesPerThread = 3;

QList<int> range(int from, int to)
{
    QList<int> numbers;
    for (int n = from; n <= to; ++n)
        numbers.append(n);
    return numbers;
}

// What the threads share, built before they start and only read after.
struct Fixture
{
    QPublicData *registry = nullptr;
    // The scoring tables filled too, so that their lookups search real rows.
    PublicDataProbe *filled = nullptr;
    QStringList codes;
    QList<int> errorIds;
    QList<int> dbTypes;
    QList<int> systems;
    QStringList files;
};

// One line per lookup, its fields joined by '|', so that two runs compare
// line by line.
QStringList transcript(const Fixture &f)
{
    QStringList lines;
    const auto line
        = [&lines](std::initializer_list<QString> fields) { lines.append(QStringList(fields).join(QLatin1Char('|'))); };
    const auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("<null>") : s; };
    const auto number = [](int n) { return QString::number(n); };
    const auto boolean = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };

    for (QPublicData *registry : {f.registry, static_cast<QPublicData *>(f.filled)}) {
        const QString tag = registry == f.registry ? QStringLiteral("instance") : QStringLiteral("filled");
        for (int id : f.errorIds) {
            QString out = QStringLiteral("untouched");
            const bool found = registry->GetRemarkByErrorId(id, out);
            line({tag, QStringLiteral("remark"), number(id), text(registry->GetRemarkByErrorId(id)), boolean(found),
                out, registry->GetStatusByType(id)});
        }
        for (const QString &code : f.codes) {
            int online = -1;
            const bool found = registry->GetOnlineScoreType(code, online);
            line({tag, QStringLiteral("code"), code, number(registry->GetProjectDBType(code)),
                number(registry->GetProjectJsonDBType(code)), boolean(found), number(online)});
        }
        for (int dbType : f.dbTypes)
            line({tag, QStringLiteral("subject"), number(dbType), text(registry->GetSubjectByDBType(dbType))});
        for (int system : f.systems) {
            line({tag, QStringLiteral("system"), number(system), text(registry->AnalyticSystemName(system)),
                registry->GetEffectiveSystem(system).join(QLatin1Char(','))});
        }
        QStringList errorFiles;
        const bool haveErrorFiles = registry->GetErrorFiles(errorFiles);
        line({tag, QStringLiteral("state"), boolean(registry->IsAnalysisSystem()), boolean(registry->IsScoreSystem()),
            boolean(haveErrorFiles), errorFiles.join(QLatin1Char(','))});
    }
    for (const QString &file : f.files)
        line({QStringLiteral("file"), file.section(QLatin1Char('/'), -1), number(GetDBTypeByFile(file))});
    return lines;
}

// Keys that no table holds and that no other thread asks for. A lookup that
// inserted what it did not find would write to the table here while the
// other threads read it. Returns what went wrong, or an empty string.
QString freshKeysGiveDefaults(const Fixture &f, int n)
{
    const QString code = QStringLiteral("FRESH_") + QString::number(n);
    const int number = 100000 + n;
    for (QPublicData *registry : {f.registry, static_cast<QPublicData *>(f.filled)}) {
        QString remark = QStringLiteral("untouched");
        int online = -1;
        if (registry->GetProjectDBType(code) != 0 || registry->GetProjectJsonDBType(code) != 0)
            return QStringLiteral("a DB type for ") + code;
        if (registry->GetOnlineScoreType(code, online) || online != -1)
            return QStringLiteral("an online score type for ") + code;
        if (!registry->GetRemarkByErrorId(number).isNull() || registry->GetRemarkByErrorId(number, remark)
            || remark != QLatin1String("untouched") || registry->GetStatusByType(number) != QStringLiteral("未知错误"))
            return QStringLiteral("a remark for ") + QString::number(number);
        if (!registry->GetSubjectByDBType(number).isNull() || !registry->AnalyticSystemName(number).isNull()
            || !registry->GetEffectiveSystem(number).isEmpty())
            return QStringLiteral("a code for ") + QString::number(number);
    }
    return QString();
}

// The lines of @p kind ("instance|remark", ...) whose field @p field is not
// @p absent: the rows that the sweep found.
int countRows(const QStringList &lines, const QString &kind, int field, const QString &absent)
{
    int count = 0;
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('|'));
        if (line.startsWith(kind + QLatin1Char('|')) && fields.value(field) != absent)
            ++count;
    }
    return count;
}

// Runs @p body(t) on @p count threads that start at the same moment: each
// spins until all are there, so that their first calls overlap.
void runTogether(int count, const std::function<void(int)> &body)
{
    std::atomic<int> ready {0};
    std::atomic<bool> started {false};
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (!started.load(std::memory_order_acquire))
                std::this_thread::yield();
            body(t);
        });
    }
    while (ready.load() < count)
        std::this_thread::yield();
    started.store(true, std::memory_order_release);
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

class ConcurrencyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void singleThreadedReferenceIsRight();
    void eightThreadsSeeWhatOneSees();
    void firstCallsMeetOnOneRegistry();

private:
    bool writeFile(const QString &name, const QByteArray &content);

    QTemporaryDir m_dir;
    Fixture m_fixture;
    QStringList m_reference;
};

bool ConcurrencyTest::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(m_dir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

void ConcurrencyTest::initTestCase()
{
    QVERIFY(m_dir.isValid());

    // The first Instance() comes before any other thread, as hosts must do it.
    m_fixture.registry = QPublicData::Instance();
    QVERIFY(m_fixture.registry);
    m_fixture.registry->AddErrorFile(QStringLiteral("first.vas6"));
    m_fixture.registry->AddErrorFile(QStringLiteral("second.json"));
    m_fixture.filled = new PublicDataProbe;
    m_fixture.filled->initScoringTables();
    m_fixture.filled->SetSystemType(1);

    m_fixture.codes = TableKeys::codes();
    m_fixture.errorIds = range(-2, 5100);
    m_fixture.dbTypes = range(-1, 45);
    m_fixture.systems = range(-1, 25);

    const QList<QPair<QString, QByteArray>> descriptors = {
        {QStringLiteral("vass.json"), QByteArrayLiteral(R"({"data": {"subject": "VASS"}})")},
        {QStringLiteral("lower.json"), QByteArrayLiteral(R"({"data": {"subject": "vass"}, "more": [1, 2]})")},
        {QStringLiteral("zob.json"), QByteArrayLiteral(R"({"data": {"subject": "ZOB"}})")},
        {QStringLiteral("vas5.JSON"), QByteArrayLiteral(R"({"data": {"subject": "VAS5", "n": 1}})")},
        {QStringLiteral("unknown.json"), QByteArrayLiteral(R"({"data": {"subject": "NOPE"}})")},
        {QStringLiteral("empty-subject.json"), QByteArrayLiteral(R"({"data": {"subject": ""}})")},
        {QStringLiteral("array.json"), QByteArrayLiteral("[1, 2, 3]")},
        {QStringLiteral("broken.json"), QByteArrayLiteral(R"({"data": {"subject": )")},
        {QStringLiteral("tessaro.xml"),
            QByteArrayLiteral("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>")},
        {QStringLiteral("lower.XML"),
            QByteArrayLiteral(
                "<Project>\n <ProjectInfo>\n  <ProjectType>tessaro</ProjectType>\n </ProjectInfo>\n</Project>\n")},
        {QStringLiteral("other.xml"),
            QByteArrayLiteral("<Project><ProjectInfo><ProjectType>VAS6</ProjectType></ProjectInfo></Project>")},
        {QStringLiteral("broken.xml"), QByteArrayLiteral("<Project><ProjectInfo>")},
    };
    for (const auto &descriptor : descriptors) {
        QVERIFY(writeFile(descriptor.first, descriptor.second));
        m_fixture.files.append(m_dir.filePath(descriptor.first));
    }
    // Judged by the suffix alone; none of these exists.
    for (const char *name : {"a.vas6", "b.VAS5", "c.Zob", "d.kev", "e", "f.", "g.vas6.json", "missing.xml"})
        m_fixture.files.append(m_dir.filePath(QLatin1String(name)));

    m_reference = transcript(m_fixture);
}

void ConcurrencyTest::cleanupTestCase()
{
    delete m_fixture.filled;
    m_fixture.filled = nullptr;
    QPublicData::Destory();
}

// The threads are compared with this transcript, so it must be right itself.
void ConcurrencyTest::singleThreadedReferenceIsRight()
{
    const QStringList &r = m_reference;
    const QString null = QStringLiteral("<null>");
    const QString no = QStringLiteral("false");
    // The sweep reaches every row of every table.
    QCOMPARE(countRows(r, QStringLiteral("instance|remark"), 4, no), 125);
    QCOMPARE(countRows(r, QStringLiteral("instance|code"), 3, QStringLiteral("0")), 27);
    QCOMPARE(countRows(r, QStringLiteral("instance|code"), 4, QStringLiteral("0")), 36);
    QCOMPARE(countRows(r, QStringLiteral("instance|subject"), 3, null), 12);
    QCOMPARE(countRows(r, QStringLiteral("filled|system"), 3, null), 17);
    QCOMPARE(countRows(r, QStringLiteral("filled|system"), 4, QString()), 17);
    QCOMPARE(countRows(r, QStringLiteral("filled|code"), 5, no), 32);
    // The scoring tables of the registry that Instance() hands out stay empty.
    QCOMPARE(countRows(r, QStringLiteral("instance|system"), 3, null), 0);
    QCOMPARE(countRows(r, QStringLiteral("instance|system"), 4, QString()), 0);
    QCOMPARE(countRows(r, QStringLiteral("instance|code"), 5, no), 0);

    const QStringList anchors = {
        QStringLiteral("instance|remark|503|下载文件成功|true|下载文件成功|下载文件成功"),
        QStringLiteral("instance|remark|1022|待评分工程文件正常|true|待评分工程文件正常|待评分工程文件正常"),
        QStringLiteral("instance|remark|505|<null>|false|untouched|未知错误"),
        QStringLiteral("instance|code|VAS5|12|14|false|-1"),
        QStringLiteral("instance|code|ZOB|39|40|false|-1"),
        QStringLiteral("instance|code|VASS|0|14|false|-1"),
        QStringLiteral("filled|code|TESSARO|0|0|true|21"),
        QStringLiteral("filled|code|PELS_OL|0|26|true|14"),
        QStringLiteral("filled|code|vas5|0|0|false|-1"),
        QStringLiteral("filled|code|.VAS6|0|0|false|-1"),
        QStringLiteral("instance|subject|12|VAS5"),
        QStringLiteral("instance|subject|14|<null>"),
        QStringLiteral("filled|system|9|VASS|VASPF,VASPF_OL,VASS,VASS_OL"),
        QStringLiteral("filled|system|22|KURS|KURS"),
        QStringLiteral("instance|system|9|<null>|"),
        QStringLiteral("instance|state|true|false|true|first.vas6,second.json"),
        QStringLiteral("filled|state|false|true|false|"),
        QStringLiteral("file|vass.json|14"),
        QStringLiteral("file|lower.json|14"),
        QStringLiteral("file|zob.json|40"),
        QStringLiteral("file|vas5.JSON|14"),
        QStringLiteral("file|unknown.json|0"),
        QStringLiteral("file|empty-subject.json|0"),
        QStringLiteral("file|array.json|0"),
        QStringLiteral("file|broken.json|0"),
        QStringLiteral("file|tessaro.xml|28"),
        QStringLiteral("file|lower.XML|28"),
        QStringLiteral("file|other.xml|0"),
        QStringLiteral("file|broken.xml|0"),
        QStringLiteral("file|a.vas6|31"),
        QStringLiteral("file|b.VAS5|12"),
        QStringLiteral("file|c.Zob|39"),
        QStringLiteral("file|d.kev|0"),
        QStringLiteral("file|e|0"),
        QStringLiteral("file|f.|0"),
        QStringLiteral("file|g.vas6.json|0"),
        QStringLiteral("file|missing.xml|0"),
    };
    for (const QString &anchor : anchors)
        QVERIFY2(r.contains(anchor), qPrintable(anchor));
}

void ConcurrencyTest::eightThreadsSeeWhatOneSees()
{
    std::vector<QString> firstMismatch(threadCount);
    std::vector<int> mismatches(threadCount, 0);

    const Fixture &fixture = m_fixture;
    const QStringList &reference = m_reference;
    runTogether(threadCount, [&](int t) {
        for (int pass = 0; pass < passesPerThread; ++pass) {
            const QString fresh = freshKeysGiveDefaults(fixture, t * passesPerThread + pass);
            if (!fresh.isEmpty()) {
                ++mismatches[t];
                firstMismatch[t] = fresh;
            }
            const QStringList lines = transcript(fixture);
            if (lines == reference)
                continue;
            ++mismatches[t];
            for (int i = 0; firstMismatch[t].isEmpty() && i < qMax(lines.size(), reference.size()); ++i) {
                if (lines.value(i) != reference.value(i))
                    firstMismatch[t] = lines.value(i) + QStringLiteral(" instead of ") + reference.value(i);
            }
        }
    });

    for (int t = 0; t < threadCount; ++t) {
        QVERIFY2(mismatches[t] == 0,
            qPrintable(QStringLiteral("thread %1: %2 of %3 passes differ, first: %4")
                           .arg(t)
                           .arg(mismatches[t])
                           .arg(passesPerThread)
                           .arg(firstMismatch[t])));
    }
}

// With no registry yet, eight threads make their first calls at once, as two
// GetDBTypeByFile calls of a host may: they all get one registry, and the
// same answers. Runs last, as it ends the fixture's registry.
void ConcurrencyTest::firstCallsMeetOnOneRegistry()
{
    const QString file = m_dir.filePath(QStringLiteral("a.vas6"));
    m_fixture.registry = nullptr;
    for (int round = 0; round < 50; ++round) {
        QPublicData::Destory();
        std::vector<QPublicData *> registries(threadCount, nullptr);
        std::vector<int> dbTypes(threadCount, -1);
        runTogether(threadCount, [&](int t) {
            dbTypes[t] = GetDBTypeByFile(file);
            registries[t] = QPublicData::Instance();
        });
        for (int t = 0; t < threadCount; ++t) {
            QCOMPARE(registries[t], QPublicData::Instance());
            QCOMPARE(dbTypes[t], 31);
        }
    }
}

QTEST_APPLESS_MAIN(ConcurrencyTest)

#include "concurrencytest.moc"
