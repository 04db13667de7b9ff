// Instance() when memory runs out: the exception reaches the caller, no
// half-built registry is remembered, and the next call tries again.

#include "qpublicdata.h"

#include <QTest>

#include <cstdlib>
#include <new>

#include <dlfcn.h>

namespace
{
// Counts down the allocations through operator new; the one that reaches
// zero fails.
int allocationsUntilFailure = -1;
} // namespace

void *operator new(std::size_t size)
{
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0)
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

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

    allocationsUntilFailure = failingAllocation;
    QVERIFY_EXCEPTION_THROWN(QPublicData::Instance(), std::bad_alloc);
    allocationsUntilFailure = -1;
    QCOMPARE(storedInstance(), nullptr);

    QPublicData *data = QPublicData::Instance();
    QVERIFY(data);
    QCOMPARE(storedInstance(), data);
    QPublicData::Destory();
}

QTEST_APPLESS_MAIN(QPublicDataOomTest)

#include "qpublicdataoomtest.moc"
