/*
 * Checks how the shared registry is created, destroyed and replaced, and what it answers as its
 * state changes. Tests fetch the object through Instance(), and cleanup() removes it afterwards,
 * so a system type or error file set in one test cannot reach the next. The ownership tests also
 * build separate objects or delete the shared one by hand, then ask Instance() again. Tables are
 * compared through TableKeys::snapshot(), which covers neither the system type nor the error
 * files, so those are checked on their own.
 */
#include "tablekeys.h"

#include <QPointer>
#include <QTest>

class QPublicDataTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void instanceIsCreatedOnce();
    void destoryIsHarmlessWithoutInstance();
    void instanceAfterDestoryIsFresh();
    void ownObjectIsIndependentOfInstance();
    void deletingTheInstanceEndsIt_data();
    void deletingTheInstanceEndsIt();

    void systemType_data();
    void systemType();

    void emptyErrorFileListLeavesCallerListAlone();
    void errorFilesKeepOrderAndDuplicates();
    void clearedErrorFileListIsEmpty();

    void metaObjectAddsNothingToQObject();
    void metacastAnswersOwnAndBaseNames();
    void trAndTrUtf8Agree();

    void scoringTablesStartEmpty();
    void constructorFillsFourTables();
};

// Qt Test calls this after each test function and each data row, also when a check has failed.
// Without it, the row "score" of systemType() would leave type 1 behind, and the next row would
// fail its check for a new instance.
void QPublicDataTest::cleanup()
{
    QPublicData::Destory();
}

void QPublicDataTest::instanceIsCreatedOnce()
{
    QPublicData *first = QPublicData::Instance();
    QVERIFY(first);
    QCOMPARE(QPublicData::Instance(), first);
    QVERIFY(!first->parent());
    QVERIFY(first->objectName().isEmpty());
}

// The first two calls find no instance, because cleanup() has run since the previous test. Of the
// last two, one deletes the object just created and the other again finds nothing.
void QPublicDataTest::destoryIsHarmlessWithoutInstance()
{
    QPublicData::Destory();
    QPublicData::Destory();
    QVERIFY(QPublicData::Instance());
    QPublicData::Destory();
    QPublicData::Destory();
}

void QPublicDataTest::instanceAfterDestoryIsFresh()
{
    QPublicData *old = QPublicData::Instance();
    // Type 1 and one error file differ from a new object's state, so an old object handed out
    // again would show below.
    old->SetSystemType(1);
    old->AddErrorFile(QStringLiteral("a.vas5"));
    // A QPointer turns null when its object is destroyed. Comparing addresses would prove nothing,
    // since the new object may get the memory of the old one.
    QPointer<QPublicData> watch(old);
    QPublicData::Destory();
    QVERIFY(watch.isNull()); // really deleted, not just forgotten

    QPublicData *fresh = QPublicData::Instance();
    // Built directly, so it shows what the constructor alone puts in the tables.
    QPublicData reference;
    QVERIFY(TableKeys::snapshot(*fresh) == TableKeys::snapshot(reference));
    QVERIFY(fresh->IsAnalysisSystem());
    QVERIFY(!fresh->IsScoreSystem());
    QStringList files;
    QVERIFY(!fresh->GetErrorFiles(files));
}

void QPublicDataTest::ownObjectIsIndependentOfInstance()
{
    QPublicData *shared = QPublicData::Instance();
    {
        QObject parent;
        // The parent owns this object, so the test must not delete it.
        auto *own = new QPublicData(&parent);
        QCOMPARE(own->parent(), &parent);
        QVERIFY(own != shared);
        own->SetSystemType(1);
        QVERIFY(shared->IsAnalysisSystem());
    } // the parent deletes its child; the shared instance must survive that
    // If the destructor of the child had dropped the stored pointer, Instance() would build a
    // second object here and the addresses would differ.
    QCOMPARE(QPublicData::Instance(), shared);
}

// A host that deletes the registry itself, or gives it a parent, must not
// get the freed object from the next Instance().
void QPublicDataTest::deletingTheInstanceEndsIt_data()
{
    QTest::addColumn<bool>("byParent");
    QTest::newRow("deleted directly") << false;
    QTest::newRow("deleted by its parent") << true;
}

void QPublicDataTest::deletingTheInstanceEndsIt()
{
    QFETCH(bool, byParent);
    QPublicData *old = QPublicData::Instance();
    // Marks the old object: if it came back, IsAnalysisSystem() would be false below, even though
    // a new object may have the same address.
    old->SetSystemType(1);
    if (byParent) {
        QObject parent;
        // The local parent is destroyed at the end of this block and deletes the registry with it.
        old->setParent(&parent);
    } else {
        delete old;
    }

    QPublicData *fresh = QPublicData::Instance();
    QVERIFY(fresh->IsAnalysisSystem());
    QCOMPARE(QPublicData::Instance(), fresh);
    // The first call deletes the fresh object, the second has nothing left to delete.
    QPublicData::Destory();
    QPublicData::Destory();
}

// Only 0 and 1 name a system. For 2 and -1 both questions are answered with false, so neither
// answer may be computed as the opposite of the other.
void QPublicDataTest::systemType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("analysis");
    QTest::addColumn<bool>("score");

    QTest::newRow("analysis") << 0 << true << false;
    QTest::newRow("score") << 1 << false << true;
    QTest::newRow("unknown positive") << 2 << false << false;
    QTest::newRow("negative") << -1 << false << false;
}

void QPublicDataTest::systemType()
{
    QFETCH(int, type);
    QFETCH(bool, analysis);
    QFETCH(bool, score);

    QPublicData *data = QPublicData::Instance();
    QVERIFY(data->IsAnalysisSystem()); // a new instance is the analysis system
    data->SetSystemType(type);
    QCOMPARE(data->IsAnalysisSystem(), analysis);
    QCOMPARE(data->IsScoreSystem(), score);
}

// With nothing to report, the result is false and the list passed in keeps its entry; it is not
// cleared.
void QPublicDataTest::emptyErrorFileListLeavesCallerListAlone()
{
    QStringList files {QStringLiteral("kept")};
    QVERIFY(!QPublicData::Instance()->GetErrorFiles(files));
    QCOMPARE(files, QStringList {QStringLiteral("kept")});
}

// Entries are stored as given: the repeated name stays twice, the null string counts as an entry,
// and "../a//c.xml" is not normalised. Two old entries in the caller's list give way to these
// four.
void QPublicDataTest::errorFilesKeepOrderAndDuplicates()
{
    QPublicData *data = QPublicData::Instance();
    data->AddErrorFile(QStringLiteral("b.vas5"));
    data->AddErrorFile(QStringLiteral("b.vas5"));
    data->AddErrorFile(QString());
    data->AddErrorFile(QStringLiteral("../a//c.xml"));

    const QStringList expected {
        QStringLiteral("b.vas5"), QStringLiteral("b.vas5"), QString(), QStringLiteral("../a//c.xml")};
    QStringList files {QStringLiteral("x"), QStringLiteral("y")};
    QVERIFY(data->GetErrorFiles(files));
    QCOMPARE(files, expected); // replaced, not merged

    QStringList again;
    QVERIFY(data->GetErrorFiles(again));
    QCOMPARE(again, expected); // reading does not consume

    files.append(QStringLiteral("host change"));
    QVERIFY(data->GetErrorFiles(again));
    QCOMPARE(again, expected); // the host got a copy
}

void QPublicDataTest::clearedErrorFileListIsEmpty()
{
    QPublicData *data = QPublicData::Instance();
    data->AddErrorFile(QStringLiteral("a"));
    // Clearing must lead back to the state of a registry that never had an error file, including
    // the false result.
    data->ClearErrorFilesList();
    QStringList files {QStringLiteral("kept")};
    QVERIFY(!data->GetErrorFiles(files));
    QCOMPARE(files, QStringList {QStringLiteral("kept")});
}

void QPublicDataTest::metaObjectAddsNothingToQObject()
{
    const QMetaObject *mo = QPublicData::Instance()->metaObject();
    QCOMPARE(mo, &QPublicData::staticMetaObject);
    QCOMPARE(mo->className(), "QPublicData");
    QCOMPARE(mo->superClass(), &QObject::staticMetaObject);
    // These counts include inherited members, so equality with QObject means that the class
    // declares no signals, slots, properties or enumerators of its own.
    QCOMPARE(mo->methodCount(), QObject::staticMetaObject.methodCount());
    QCOMPARE(mo->propertyCount(), QObject::staticMetaObject.propertyCount());
    QCOMPARE(mo->enumeratorCount(), QObject::staticMetaObject.enumeratorCount());
    QCOMPARE(mo->classInfoCount(), 0);
    QCOMPARE(mo->constructorCount(), 0);
}

void QPublicDataTest::metacastAnswersOwnAndBaseNames()
{
    QPublicData *data = QPublicData::Instance();
    QObject *object = data;
    QCOMPARE(qobject_cast<QPublicData *>(object), data);
    QCOMPARE(data->qt_metacast("QPublicData"), static_cast<void *>(data));
    QCOMPARE(data->qt_metacast("QObject"), static_cast<void *>(object));
    // The name must match in full: this one merely begins with the class name.
    QCOMPARE(data->qt_metacast("QPublicDataX"), nullptr);
    QCOMPARE(data->qt_metacast(nullptr), nullptr);
}

// No translator is installed, so tr() returns its source text, with %n still replaced by the
// number: 2 gives "2 file(s)".
void QPublicDataTest::trAndTrUtf8Agree()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QCOMPARE(QPublicData::trUtf8("未知错误"), QPublicData::tr("未知错误"));
    QCOMPARE(QPublicData::trUtf8("%n file(s)", "count", 2), QPublicData::tr("%n file(s)", "count", 2));
    QT_WARNING_POP
    QCOMPARE(QPublicData::tr("%n file(s)", nullptr, 2), QStringLiteral("2 file(s)"));
}

void QPublicDataTest::scoringTablesStartEmpty()
{
    QPublicData *data = QPublicData::Instance();
    QVERIFY(data->AnalyticSystemName(1).isNull());
    QVERIFY(data->GetEffectiveSystem(1).isEmpty());
    // 7 is a marker: a failed lookup must leave the caller's variable as it was.
    int type = 7;
    QVERIFY(!data->GetOnlineScoreType(QStringLiteral("VASS"), type));
    QCOMPARE(type, 7);
}

// The error remark and the three project type tables hold their rows, on
// the registry Instance() hands out and on a host's own object alike; the
// scoring tables stay empty.
void QPublicDataTest::constructorFillsFourTables()
{
    // The sizes below count the keys that gave an answer when probed, not the rows as stored.
    const TableKeys::Snapshot shared = TableKeys::snapshot(*QPublicData::Instance());
    QCOMPARE(shared.remarks.size(), 125);
    QCOMPARE(shared.suffixDBTypes.size(), 27);
    QCOMPARE(shared.subjectDBTypes.size(), 36);
    QCOMPARE(shared.subjectsByDBType.size(), 12);
    QVERIFY(shared.analyticSystems.isEmpty());
    QVERIFY(shared.effectiveSystems.isEmpty());
    QVERIFY(shared.onlineScoreTypes.isEmpty());

    QPublicData own;
    // Compares keys and values, where the sizes above would miss a changed text.
    QVERIFY(TableKeys::snapshot(own) == shared);
}

QTEST_APPLESS_MAIN(QPublicDataTest)

#include "qpublicdatatest.moc"
