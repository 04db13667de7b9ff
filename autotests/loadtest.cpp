// Loads the library by hand in a process that does not link it: loading
// and unloading alone must create no registry.

#include <QTest>

#include <dlfcn.h>

class LoadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadCreatesNoRegistry();
};

void LoadTest::loadCreatesNoRegistry()
{
    QVERIFY2(!dlopen(VELLPUBLIC_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD), "library loaded before the test");

    void *handle = dlopen(VELLPUBLIC_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(handle, dlerror());

    // QPublicData::m_spInstance
    auto *instance = static_cast<void **>(dlsym(handle, "_ZN11QPublicData12m_spInstanceE"));
    QVERIFY2(instance, dlerror());
    QCOMPARE(*instance, nullptr);

    QCOMPARE(dlclose(handle), 0);
}

QTEST_APPLESS_MAIN(LoadTest)

#include "loadtest.moc"
