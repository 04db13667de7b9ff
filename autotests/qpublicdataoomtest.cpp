// Instance() when memory runs out: the exception reaches the caller, no
// half-built registry is remembered, and the next call tries again.

#include "failingallocation.h"
#include "qpublicdata.h"

#include <QTest>

#include <new>

#include <dlfcn.h>

class QPublicDataOomTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedInstanceIsNotKept_data();
    void failedInstanceIsNotKept();
};

static QPublicData *storedInstance()
{
    // QPublicData::m_spInstance, exported with the class
    return *static_cast<QPublicData **>(dlsym(RTLD_DEFAULT, "_ZN11QPublicData12m_spInstanceE"));
}

void QPublicDataOomTest::failedInstanceIsNotKept_data()
{
    QTest::addColumn<int>("failingAllocation");
    QTest::newRow("the object itself") << 1;
    QTest::newRow("inside the QObject base") << 2;
}

void QPublicDataOomTest::failedInstanceIsNotKept()
{
    QFETCH(int, failingAllocation);
    QCOMPARE(storedInstance(), nullptr);

    FailingAllocation::failAt(failingAllocation);
    QVERIFY_EXCEPTION_THROWN(QPublicData::Instance(), std::bad_alloc);
    FailingAllocation::failAt(0);
    QCOMPARE(storedInstance(), nullptr);

    QPublicData *data = QPublicData::Instance();
    QVERIFY(data);
    QCOMPARE(storedInstance(), data);
    QPublicData::Destory();
}

QTEST_APPLESS_MAIN(QPublicDataOomTest)

#include "qpublicdataoomtest.moc"
