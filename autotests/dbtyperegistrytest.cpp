// Whether GetDBTypeByFile creates the registry. Runs on its own so that no
// other test has created one before.

#include "vellpublic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

namespace
{

// QPublicData::m_spInstance is private; its exported symbol tells the truth.
QPublicData *registry()
{
    // The address of the pointer is looked up once and cached, but the pointer is read on each
    // call, so a registry made or destroyed in between is seen. Without the symbol the result is
    // the non-null address 1, which makes the comparisons with nullptr fail instead of passing by
    // accident.
    static auto *const instance = static_cast<QPublicData **>(dlsym(RTLD_DEFAULT, "_ZN11QPublicData12m_spInstanceE"));
    return instance ? *instance : reinterpret_cast<QPublicData *>(quintptr(1));
}

} // namespace

class DBTypeRegistryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void registryCreation_data();
    void registryCreation();

private:
    QTemporaryDir m_dir;
};

void DBTypeRegistryTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(dlsym(RTLD_DEFAULT, "_ZN11QPublicData12m_spInstanceE"), dlerror());
    // Loading the library alone must not create the registry.
    QCOMPARE(registry(), nullptr);
}

void DBTypeRegistryTest::init()
{
    // Runs before each data row, so that a registry left by one row cannot count as created by the
    // next.
    QPublicData::Destory();
    QCOMPARE(registry(), nullptr);
}

void DBTypeRegistryTest::registryCreation_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("dbType");
    // Independent of dbType: an unknown subject gives 0 and still creates the registry, while the
    // TESSARO descriptor gives 28 without it.
    QTest::addColumn<bool>("created");

    const QByteArray tessaro = "<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>";
    QTest::newRow("XML descriptor that names the product") << QStringLiteral("a.xml") << tessaro << 28 << false;
    QTest::newRow("XML descriptor that names nothing")
        << QStringLiteral("a.xml") << QByteArray("<Project/>") << 0 << false;
    QTest::newRow("JSON with an empty subject")
        << QStringLiteral("a.json") << QByteArray(R"({"data":{"subject":""}})") << 0 << false;
    QTest::newRow("JSON without a subject")
        << QStringLiteral("a.json") << QByteArray(R"({"data":{"x":1}})") << 0 << false;
    QTest::newRow("JSON that does not parse") << QStringLiteral("a.json") << QByteArray("{") << 0 << false;
    // Empty content means that registryCreation() writes no file, here and in the two suffix rows
    // below.
    QTest::newRow("missing JSON file") << QStringLiteral("a.json") << QByteArray() << 0 << false;
    QTest::newRow("JSON with a subject") << QStringLiteral("a.json") << QByteArray(R"({"data":{"subject":"VASS"}})")
                                         << 14 << true;
    QTest::newRow("JSON with an unknown subject")
        << QStringLiteral("a.json") << QByteArray(R"({"data":{"subject":"NONE"}})") << 0 << true;
    QTest::newRow("known suffix") << QStringLiteral("a.vas6") << QByteArray() << 31 << true;
    QTest::newRow("no suffix") << QStringLiteral("a") << QByteArray() << 0 << true;
}

void DBTypeRegistryTest::registryCreation()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    QFETCH(bool, created);

    // The rows share m_dir, so the row's name goes into the file name; otherwise "missing JSON
    // file" would find the a.json of an earlier row. The suffix must stay last, as in
    // "no-suffix-a" or "known-suffix-a.vas6".
    const QString path
        = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))
            + QLatin1Char('-') + fileName);
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    QCOMPARE(GetDBTypeByFile(path), dbType);
    QCOMPARE(registry() != nullptr, created);
}

QTEST_APPLESS_MAIN(DBTypeRegistryTest)

#include "dbtyperegistrytest.moc"
