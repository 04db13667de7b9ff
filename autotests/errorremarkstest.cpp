// The error remark table: its rows, its three lookups and their defaults.

#include "publicstringsindex.h"
#include "tablekeys.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

// Checks the table from several sides: sampled ids go through all three lookups, row counts per
// range catch lost or extra rows, the texts are compared as a whole with the constants, and
// patterns tie ids to texts. Each test function builds its own data object, so no case depends on
// another. The range counts 10 + 56 + 10 + 20 + 22 + 7 add up to 125, so a new row changes its
// range count and both checks of the total.
class ErrorRemarksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookups_data();
    void lookups();

    void rowsPerRange_data();
    void rowsPerRange();

    void rowsAreTheRemarkConstants();
    void numberingFollowsTheTexts_data();
    void numberingFollowsTheTexts();
    void sharedTextsKeepSeparateRows_data();
    void sharedTextsKeepSeparateRows();

    void initTwiceChangesNothing();
};

static const QString fallback = QStringLiteral("未知错误");

void ErrorRemarksTest::lookups_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("remark"); // null: the id has no row

    QTest::newRow("success has a remark") << 503 << QStringLiteral("下载文件成功");
    QTest::newRow("first id") << 500 << QStringLiteral("下载或上传时不支持的操作方式");
    QTest::newRow("upload timeout, worded as listed") << 509 << QStringLiteral("上传文件超时，下载失败");
    QTest::newRow("600 inside the download range") << 600 << QStringLiteral("message内的Oss文件路径为空");
    QTest::newRow("scoring default") << 1000 << QStringLiteral("评分过程默认初始值");
    QTest::newRow("file to be scored missing") << 1001 << QStringLiteral("待评分工程文件不存在");
    QTest::newRow("file to be parsed, suffix") << 1009 << QStringLiteral("待解析工程文件扩展名不识别");
    QTest::newRow("scored file normal") << 1022 << QStringLiteral("待评分工程文件正常");
    QTest::newRow("export report before export standard") << 1027 << QStringLiteral("导出评分报告正常");
    QTest::newRow("parse failure, worded as listed") << 1032 << QStringLiteral("待解析工程工程文件解析失败");
    QTest::newRow("type mismatch") << 1047 << QStringLiteral("工程类型与标准工程类型不一致");
    QTest::newRow("production service, last") << 1054 << QStringLiteral("生产服务运行完成，但生产阶段工程文件失败");
    QTest::newRow("standard data") << 1056 << QStringLiteral("评分标准文件数据解析错误");
    QTest::newRow("no drawing objects") << 1201 << QStringLiteral("未画图元");
    QTest::newRow("damaged file") << 1217 << QStringLiteral("文件已损坏");
    QTest::newRow("component normal") << 1601 << QStringLiteral("ZOB生产组件运行正常");
    QTest::newRow("component unknown error, not the fallback") << 1699 << QStringLiteral("ZOB生产组件未知错误");
    QTest::newRow("no idle thread") << 2002 << QStringLiteral("没有空闲的处理线程");
    QTest::newRow("program abnormal") << 2019 << QStringLiteral("HALDEN评分软件V3.5运行过程中异常");
    QTest::newRow("parser abnormal") << 2025 << QStringLiteral("解析评分软件运行过程中异常");
    QTest::newRow("production service missing") << 2027 << QStringLiteral("ZOB工程文件生产服务不存在");
    QTest::newRow("cloud upload succeeded") << 5020 << QStringLiteral("上传造价云文件成功");
    QTest::newRow("cloud upload failed, last id") << 5026 << QStringLiteral("上传造价云文件失败");

    // Ids without a row, inside the ranges as well as outside: 505 lies between 500 and 600, 5027
    // right after the last row. A lookup that matched the nearest id would fail here.
    QTest::newRow("gap 505") << 505 << QString();
    QTest::newRow("gap 1048") << 1048 << QString();
    QTest::newRow("gap 1203") << 1203 << QString();
    QTest::newRow("gap 2009") << 2009 << QString();
    QTest::newRow("zero") << 0 << QString();
    QTest::newRow("negative") << -1 << QString();
    QTest::newRow("above the last id") << 5027 << QString();
}

// Derives the expected result of all three lookups from the one remark column. For 503 they give
// its text, and the bool form returns true. For 505 they give a null string, the fallback text,
// and false with the caller's string still "kept".
void ErrorRemarksTest::lookups()
{
    QFETCH(int, id);
    QFETCH(QString, remark);

    QPublicData data;
    QCOMPARE(data.GetRemarkByErrorId(id), remark);
    // QString treats null and empty as equal, so the comparison above would accept an empty remark
    // for an id without a row.
    QCOMPARE(data.GetRemarkByErrorId(id).isNull(), remark.isNull());
    QCOMPARE(data.GetStatusByType(id), remark.isNull() ? fallback : remark);

    QString out = QStringLiteral("kept");
    QCOMPARE(data.GetRemarkByErrorId(id, out), !remark.isNull());
    QCOMPARE(out, remark.isNull() ? QStringLiteral("kept") : remark);
}

// The ranges join without gap or overlap from firstInt to lastInt, so a row at a stray id is
// counted in one of them. A count may be below the width of its range: 1000 to 1056 spans 57 ids
// but holds 56 rows, as 1048 has none.
void ErrorRemarksTest::rowsPerRange_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("rows");

    QTest::newRow("download and upload service") << 500 << 600 << 10;
    QTest::newRow("scoring, parsing and production service") << 1000 << 1056 << 56;
    QTest::newRow("project file content") << 1201 << 1217 << 10;
    QTest::newRow("production component") << 1601 << 1699 << 20;
    QTest::newRow("scoring programs") << 2000 << 2029 << 22;
    QTest::newRow("cost cloud") << 5020 << 5026 << 7;
    QTest::newRow("below") << TableKeys::firstInt << 499 << 0;
    QTest::newRow("between download and scoring") << 601 << 999 << 0;
    QTest::newRow("between scoring and content") << 1057 << 1200 << 0;
    QTest::newRow("between content and component") << 1218 << 1600 << 0;
    QTest::newRow("between component and programs") << 1700 << 1999 << 0;
    QTest::newRow("between programs and cloud") << 2030 << 5019 << 0;
    QTest::newRow("above") << 5027 << TableKeys::lastInt << 0;
}

// Probes each id from first to last, both included, and counts the hits by the returned bool. The
// loop steps once past last, so last must stay below INT_MAX.
void ErrorRemarksTest::rowsPerRange()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, rows);

    QPublicData data;
    int found = 0;
    for (int id = first; id <= last; ++id) {
        QString remark;
        if (data.GetRemarkByErrorId(id, remark)) {
            ++found;
            QVERIFY2(!remark.isEmpty(), qPrintable(QString::number(id)));
        }
    }
    QCOMPARE(found, rows);
}

// The rows hold exactly the texts of the constants that the table reads,
// one constant per row.
void ErrorRemarksTest::rowsAreTheRemarkConstants()
{
    QStringList expected;
    for (const QString &group : {QStringLiteral("Transfer"), QStringLiteral("ScoreStatus"),
             QStringLiteral("Production"), QStringLiteral("ScoreRun"), QStringLiteral("CostCloud")}) {
        for (const PublicString &entry : publicStringsOf(group)) {
            // Compares addresses, not texts, so just this constant is left out; another one with
            // the same wording would stay in.
            if (entry.value != &PublicStrings::ScoreStatus::GeneralParseSucceeded)
                expected.append(*entry.value);
        }
    }
    expected.append(PublicStrings::ReportLabel::FileDamaged);

    QPublicData data;
    const TableKeys::Snapshot snapshot = TableKeys::snapshot(data);
    QStringList rows = snapshot.remarks.values();
    QCOMPARE(rows.size(), 125);

    QVector<const QChar *> storage;
    for (const QString &row : qAsConst(rows)) {
        QVERIFY2(!row.contains(QLatin1Char('%')), qPrintable(row)); // complete as they stand
        QVERIFY2(isStaticText(row), qPrintable(row)); // a constant's own text, not a copy
        storage.append(row.constData());
    }
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Every constant has its own text, so 125 rows point at 125 texts. Qt 6's
    // QStringLiteral is a plain u"" literal, which the compiler may merge
    // with an equal one: there only the texts tell rows apart.
    std::sort(storage.begin(), storage.end());
    QVERIFY(std::adjacent_find(storage.begin(), storage.end()) == storage.end());
#endif

    // Sorted because the order of the rows need not be that of the constants. Repeated texts stay
    // in both lists, so a text that two rows use must also occur twice among the constants.
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(rows, expected);
}

// The ids follow the texts' structure: rows swapped between two ids that the
// sampled lookups do not reach still break one of these.
void ErrorRemarksTest::numberingFollowsTheTexts_data()
{
    QTest::addColumn<QVector<int>>("ids");
    QTest::addColumn<QString>("pattern");

    // From 1001 to 1024, and again from 1038 to 1046, the ids come in threes.
    const auto threes = [](int offset) {
        // The offset 0, 1 or 2 picks the kind of file: 1 gives 1002, 1005 and so on to 1023, then
        // 1039, 1042 and 1045. One unbroken run would fail, as 1027 is about an export report.
        QVector<int> ids;
        for (int id = 1001 + offset; id <= 1024; id += 3)
            ids.append(id);
        for (int id = 1038 + offset; id <= 1046; id += 3)
            ids.append(id);
        return ids;
    };
    QTest::newRow("file to be scored") << threes(0) << QStringLiteral("^待评分工程文件");
    QTest::newRow("scoring standard file") << threes(1) << QStringLiteral("^评分标准工程文件");
    QTest::newRow("file to be parsed") << threes(2) << QStringLiteral("^待解析工程文件");

    // Each program has a pair: normal first, abnormal second.
    const QVector<int> pairs {2003, 2005, 2007, 2012, 2015, 2018, 2021, 2024, 2028};
    QVector<int> seconds;
    // The abnormal id is derived from the normal one, so a pair cannot be listed by half: 2018
    // gives 2019.
    for (int id : pairs)
        seconds.append(id + 1);
    QTest::newRow("program ran normally") << pairs << QStringLiteral("运行过程中正常$");
    QTest::newRow("program ran abnormally") << seconds << QStringLiteral("运行过程中异常$");

    QVector<int> component;
    for (int id = 1601; id <= 1615; ++id)
        component.append(id);
    // 1699 stands apart from the run 1601 to 1615 but shares its prefix. These 16 ids are not the
    // whole range, which holds 20 rows.
    component.append(1699);
    QTest::newRow("production component") << component << QStringLiteral("^ZOB生产组件");
    QTest::newRow("production service") << QVector<int> {1049, 1050, 1051, 1052, 1053, 1054}
                                        << QStringLiteral("^生产服务");
    QTest::newRow("cost cloud") << QVector<int> {5020, 5021, 5022, 5023, 5024, 5025, 5026} << QStringLiteral("造价云");
}

// An id without a row gives a null remark, which none of the patterns matches, so the listed ids
// must exist as well.
void ErrorRemarksTest::numberingFollowsTheTexts()
{
    QFETCH(QVector<int>, ids);
    QFETCH(QString, pattern);

    const QRegularExpression expression(pattern);
    QPublicData data;
    for (int id : qAsConst(ids)) {
        const QString remark = data.GetRemarkByErrorId(id);
        QVERIFY2(expression.match(remark).hasMatch(), qPrintable(QString::number(id) + QLatin1String(": ") + remark));
    }
}

// Pairs of ids whose rows read the same. The last two pairs stay within one kind of file across
// both runs of threes: 1016 and 1038 are scored files, 1021 and 1043 parsed ones.
void ErrorRemarksTest::sharedTextsKeepSeparateRows_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    QTest::newRow("standard file parse failure") << 1031 << 1034;
    QTest::newRow("project info database") << 1206 << 1215;
    QTest::newRow("bill quantity database") << 1207 << 1216;
    QTest::newRow("scored file project info database") << 1016 << 1038;
    QTest::newRow("parsed file bill quantity database") << 1021 << 1043;
}

void ErrorRemarksTest::sharedTextsKeepSeparateRows()
{
    QFETCH(int, first);
    QFETCH(int, second);

    QPublicData data;
    const QString a = data.GetRemarkByErrorId(first);
    const QString b = data.GetRemarkByErrorId(second);
    // Two ids without rows would both give null strings and pass the comparison below, so one must
    // have text.
    QVERIFY(!a.isEmpty());
    QCOMPARE(a, b);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QVERIFY(a.constData() != b.constData()); // each row its own constant
#else
    // Two constants with one text may share the merged literal on Qt 6.
    QVERIFY(isStaticText(a) && isStaticText(b));
#endif
}

// Takes a snapshot of the table, fills it again and compares. Since 125 rows afterwards and equal
// snapshots mean 125 rows before, the object must come with a filled table, and a second fill must
// neither add rows nor change them.
void ErrorRemarksTest::initTwiceChangesNothing()
{
    PublicDataProbe data;
    const TableKeys::Snapshot before = TableKeys::snapshot(data);
    data.InitErrorIdRemark();
    const TableKeys::Snapshot after = TableKeys::snapshot(data);
    QCOMPARE(after.remarks.size(), 125);
    QVERIFY(after == before);
}

QTEST_APPLESS_MAIN(ErrorRemarksTest)

#include "errorremarkstest.moc"
