// Loads and unloads the library by hand, with and without a registry cycle
// in between. ctest runs this under valgrind's memcheck, which fails the
// test for any memory error and for any block that ends definitely or
// indirectly lost; the library's memory is lost for good once it is
// unloaded, so whatever it leaves behind shows up.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

class QPublicData;

namespace
{

const int cycles = 3;

template<typename T> T symbol(void *handle, const char *name)
{
    return reinterpret_cast<T>(dlsym(handle, name));
}

bool isLoaded()
{
    void *handle = dlopen(VELLPUBLIC_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle;
}

} // namespace

class LeakCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadAndUnload();
    void instanceDestoryCycle();

private:
    QTemporaryDir m_dir;
    QStringList m_descriptors;
};

void LeakCheckTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!isLoaded(), "library loaded before the test");
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("project.json"), QByteArrayLiteral(R"({"data": {"subject": "vass"}})")},
        {QStringLiteral("project.xml"),
            QByteArrayLiteral("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>")},
        {QStringLiteral("broken.json"), QByteArrayLiteral(R"({"data": )")},
        {QStringLiteral("broken.xml"), QByteArrayLiteral("<Project><ProjectInfo>")},
    };
    for (const auto &file : files) {
        QFile out(m_dir.filePath(file.first));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file.second), qint64(file.second.size()));
        m_descriptors.append(out.fileName());
    }
}

void LeakCheckTest::loadAndUnload()
{
    for (int i = 0; i < cycles; ++i) {
        void *handle = dlopen(VELLPUBLIC_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(handle, dlerror());
        QCOMPARE(dlclose(handle), 0);
        QVERIFY2(!isLoaded(), "the library stays loaded after dlclose");
    }
}

void LeakCheckTest::instanceDestoryCycle()
{
    void *handle = dlopen(VELLPUBLIC_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(handle, dlerror());

    const auto instance = symbol<QPublicData *(*)()>(handle, "_ZN11QPublicData8InstanceEv");
    const auto destory = symbol<void (*)()>(handle, "_ZN11QPublicData7DestoryEv");
    const auto dbTypeByFile = symbol<int (*)(const QString &)>(handle, "_Z15GetDBTypeByFileRK7QString");
    const auto stored = symbol<QPublicData **>(handle, "_ZN11QPublicData12m_spInstanceE");
    QVERIFY(instance && destory && dbTypeByFile && stored);

    // Both descriptor readers and the suffix table, on fresh registries.
    const QList<int> expected = {14, 28, 0, 0};
    for (int i = 0; i < cycles; ++i) {
        QPublicData *data = instance();
        QVERIFY(data);
        QCOMPARE(*stored, data);
        QCOMPARE(dbTypeByFile(QStringLiteral("project.vas6")), 31);
        for (int d = 0; d < m_descriptors.size(); ++d)
            QCOMPARE(dbTypeByFile(m_descriptors.at(d)), expected.at(d));
        destory();
        QCOMPARE(*stored, nullptr);
    }

    QCOMPARE(dlclose(handle), 0);
    QVERIFY2(!isLoaded(), "the library stays loaded after dlclose");
}

QTEST_APPLESS_MAIN(LeakCheckTest)

#include "leakchecktest.moc"
