// What loading the library allocates: its set of shared string constants,
// one block for each of the 208 constants built from 8-bit literals and
// nothing else. Measured as the difference to loading a control library
// with the same dependencies, so that the dynamic loader's own work cancels.

#include "allocationcounter.h"

#include <QTest>
#include <QTextCodec>

#include <dlfcn.h>

class LoadAllocationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadBuildsOneBlockPerEightBitConstant_data();
    void loadBuildsOneBlockPerEightBitConstant();
};

namespace
{

struct Load
{
    AllocationCounter::Counts open;
    AllocationCounter::Counts close;
};

// Loads and unloads a library, counting each step apart.
bool measure(const char *file, Load &load)
{
    AllocationCounter::start();
    void *handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    load.open = AllocationCounter::stop();
    if (!handle)
        return false;
    AllocationCounter::start();
    const int closed = dlclose(handle);
    load.close = AllocationCounter::stop();
    return closed == 0;
}

} // namespace

void LoadAllocationsTest::initTestCase()
{
    // The libraries' dependencies are loaded already; only the libraries
    // themselves come and go.
    QVERIFY(QTextCodec::codecForMib(106));
    QVERIFY2(!dlopen(VELLPUBLIC_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD), "library loaded before the test");

    // The loader's first loads of a process cost a little more than later
    // ones; load the control until its cost is steady.
    Load previous, next;
    QVERIFY(measure(LOAD_CONTROL_FILE, previous));
    for (int i = 0; i < 5; ++i) {
        QVERIFY(measure(LOAD_CONTROL_FILE, next));
        if (next.open.allocations() == previous.open.allocations())
            return;
        previous = next;
    }
    QFAIL("loading the control library never reached a steady cost");
}

void LoadAllocationsTest::loadBuildsOneBlockPerEightBitConstant_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("firstLoad");

    // The first load also grows the C runtime's list of exit handlers (a
    // block per 32 constants), which later loads reuse.
    QTest::newRow("library, first load") << QByteArray(VELLPUBLIC_LIBRARY_FILE) << true;
    QTest::newRow("library, loaded again") << QByteArray(VELLPUBLIC_LIBRARY_FILE) << false;
    QTest::newRow("host module") << QByteArray(PUBLICSTRINGS_MODULE_A) << false;
}

void LoadAllocationsTest::loadBuildsOneBlockPerEightBitConstant()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, firstLoad);

    Load before, subject, after;
    QVERIFY(measure(LOAD_CONTROL_FILE, before));
    QVERIFY(measure(file.constData(), subject));
    QVERIFY(measure(LOAD_CONTROL_FILE, after));
    QCOMPARE(after.open.mallocs, before.open.mallocs); // a steady baseline

    const qint64 mallocs = qint64(subject.open.mallocs) - qint64(before.open.mallocs);
    const qint64 others = qint64(subject.open.allocations() - subject.open.mallocs)
        - qint64(before.open.allocations() - before.open.mallocs);
    const qint64 frees = qint64(subject.close.frees) - qint64(before.close.frees);
    qInfo("%s: load %lld malloc, %lld other allocations beyond the control's; unload %lld frees", file.constData(),
        mallocs, others, frees);

    QCOMPARE(mallocs, 208);
    if (!firstLoad)
        QCOMPARE(others, 0);
    QCOMPARE(subject.open.reallocs, before.open.reallocs);
    QCOMPARE(frees, 208); // unloading releases each constant's block
    QCOMPARE(subject.close.allocations(), before.close.allocations());
}

QTEST_APPLESS_MAIN(LoadAllocationsTest)

#include "loadallocationstest.moc"
