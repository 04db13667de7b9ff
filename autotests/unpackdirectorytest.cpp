#include "unprivileged.h"
#include "vellpublic.h"
#include "vellpublic_p.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The "{...}" folders directly in @p path.
QStringList uuidFolders(const QString &path)
{
    return QDir(path).entryList({QStringLiteral("{*}")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// QStandardPaths reads TMPDIR on every call, so each test points it at a
// folder of its own.
class UnpackDirectoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void twoCallsGiveTwoNewFolders();
    void folderIsOwnerOnly();
    void missingTemporaryFolderGivesEmpty();
    void unwritableTemporaryFolderGivesEmpty();
    void temporaryFolderNotUtf8GivesEmpty();
    void temporaryFolderLeadsToNotUtf8_data();
    void temporaryFolderLeadsToNotUtf8();

private:
    QTemporaryDir m_dir;
    QByteArray m_savedTmpDir;
    bool m_hadTmpDir = false;
};

void UnpackDirectoryTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    m_savedTmpDir = qgetenv("TMPDIR");
}

void UnpackDirectoryTest::cleanup()
{
    if (m_hadTmpDir)
        qputenv("TMPDIR", m_savedTmpDir);
    else
        qunsetenv("TMPDIR");
}

void UnpackDirectoryTest::cleanupTestCase()
{
    cleanup();
}

void UnpackDirectoryTest::twoCallsGiveTwoNewFolders()
{
    const QString temp = m_dir.filePath(QStringLiteral("fresh"));
    QVERIFY(QDir().mkpath(temp));
    qputenv("TMPDIR", QFile::encodeName(temp));
    const QString location = QStandardPaths::standardLocations(QStandardPaths::TempLocation).value(0);
    QCOMPARE(location, temp);

    const QString first = GetUnpackDirectory();
    const QString second = GetUnpackDirectory();
    QVERIFY(first != second);
    const QRegularExpression form(
        QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    for (const QString &path : {first, second}) {
        QVERIFY2(path.startsWith(location + QLatin1Char('/')), qPrintable(path));
        const QString name = path.mid(location.size() + 1);
        QCOMPARE(name.size(), 38);
        QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
        const QDir folder(path);
        QVERIFY(folder.exists());
        QVERIFY(folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
    QCOMPARE(uuidFolders(temp).size(), 2);
}

// The temporary folder is shared between users.
void UnpackDirectoryTest::folderIsOwnerOnly()
{
    const QString temp = m_dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(temp));
    QVERIFY(QFile::setPermissions(temp, QFileDevice::Permissions(0x7777)));
    qputenv("TMPDIR", QFile::encodeName(temp));

    const mode_t oldMask = ::umask(0);
    const QString path = GetUnpackDirectory();
    ::umask(oldMask);
    QVERIFY(!path.isEmpty());
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(st.st_uid, ::geteuid());
}

// Qt reports an empty location when TMPDIR names a missing folder; a folder
// must not appear at the root, nor the missing one.
void UnpackDirectoryTest::missingTemporaryFolderGivesEmpty()
{
    const QString missing = m_dir.filePath(QStringLiteral("missing/temp"));
    qputenv("TMPDIR", QFile::encodeName(missing));
    const QStringList rootBefore = uuidFolders(QDir::rootPath());

    QString reason;
    const QString path = VellPublicPrivate::unpackDirectory(&reason);
    QVERIFY(path.isEmpty());
    QVERIFY(!path.isNull());
    QCOMPARE(uuidFolders(QDir::rootPath()), rootBefore);
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));
    QCOMPARE(reason,
        QStringLiteral("no temporary folder: TMPDIR=\"%1\" names no folder: %2").arg(missing, qt_error_string(ENOENT)));
}

// To root every folder is writable, so this runs as another user.
void UnpackDirectoryTest::unwritableTemporaryFolderGivesEmpty()
{
    const QString temp = m_dir.filePath(QStringLiteral("readonly"));
    QVERIFY(QDir().mkpath(temp));
    QVERIFY(QFile::setPermissions(
        m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(temp, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    qputenv("TMPDIR", QFile::encodeName(temp));

    // 1: empty and not null; 2: a path; 3: a null string.
    const int outcome = Unprivileged::run([] {
        const QString path = GetUnpackDirectory();
        return path.isNull() ? 3 : path.isEmpty() ? 1 : 2;
    });
    QCOMPARE(outcome, 1);
    QVERIFY(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

// TMPDIR "t\xff" decodes to "t" and U+FFFD, which names the folder
// "t\xef\xbf\xbd": nothing may be made there, nor under "t\xff".
void UnpackDirectoryTest::temporaryFolderNotUtf8GivesEmpty()
{
    const QByteArray base = QFile::encodeName(m_dir.filePath(QStringLiteral("t")));
    QVERIFY(QDir().mkpath(QFile::decodeName(base + "\xef\xbf\xbd")));
    QCOMPARE(::mkdir(QByteArray(base + "\xff").constData(), 0700), 0);
    qputenv("TMPDIR", base + "\xff");

    const QString path = GetUnpackDirectory();
    QVERIFY(path.isEmpty());
    QVERIFY(!path.isNull());
    QVERIFY(uuidFolders(QFile::decodeName(base + "\xef\xbf\xbd")).isEmpty());
    QCOMPARE(::rmdir(QByteArray(base + "\xff").constData()), 0); // empty
}

// Qt resolves the links in TMPDIR; a folder it leads to whose name is not
// UTF-8 decodes to U+FFFD, which names another folder. Each entry of the
// setup is "name" (a folder) or "name=target" (a link), in the test's folder.
void UnpackDirectoryTest::temporaryFolderLeadsToNotUtf8_data()
{
    QTest::addColumn<QList<QByteArray>>("setup");
    QTest::addColumn<QByteArray>("tmpDir");
    QTest::addColumn<QByteArray>("madeIn"); // empty: nothing made anywhere

    QTest::newRow("link to a folder whose name is not UTF-8")
        << QList<QByteArray> {"bad\xff", "temp=bad\xff"} << QByteArray("temp") << QByteArray();
    QTest::newRow("a parent is a link to one")
        << QList<QByteArray> {"j\xf6rg", "j\xf6rg/tmp", "home=j\xf6rg"} << QByteArray("home/tmp") << QByteArray();
    // Qt cleans "link/.." away lexically; the system resolves the link first.
    QTest::newRow("a link followed by .. that Qt cleans away")
        << QList<QByteArray> {"x", "y", "y/z", "x/link=../y/z"} << QByteArray("x/link/..") << QByteArray();
    QTest::newRow("link to a folder of UTF-8 name")
        << QList<QByteArray> {"j\xc3\xb6rg", "temp=j\xc3\xb6rg"} << QByteArray("temp") << QByteArray("j\xc3\xb6rg");
}

void UnpackDirectoryTest::temporaryFolderLeadsToNotUtf8()
{
    QFETCH(QList<QByteArray>, setup);
    QFETCH(QByteArray, tmpDir);
    QFETCH(QByteArray, madeIn);
    const QByteArray base = QFile::encodeName(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()))) + '/';
    QCOMPARE(::mkdir(base.constData(), 0700), 0);
    for (const QByteArray &entry : setup) {
        const int equals = entry.indexOf('=');
        if (equals < 0)
            QCOMPARE(::mkdir(QByteArray(base + entry).constData(), 0700), 0);
        else
            QCOMPARE(
                ::symlink(entry.mid(equals + 1).constData(), QByteArray(base + entry.left(equals)).constData()), 0);
    }
    qputenv("TMPDIR", base + tmpDir);

    QString reason;
    const QString path = VellPublicPrivate::unpackDirectory(&reason);
    QStringList made;
    QDirIterator it(QFile::decodeName(base), {QStringLiteral("{*}")}, QDir::Dirs | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        made.append(it.next());
    if (madeIn.isEmpty()) {
        QVERIFY(path.isEmpty());
        QVERIFY(!path.isNull());
        QVERIFY2(reason.startsWith(QStringLiteral("TMPDIR=\"")), qPrintable(reason));
        QVERIFY2(made.isEmpty(), qPrintable(made.join(QLatin1Char(' '))));
        // Nor the folders that U+FFFD names in place of a folder's name
        // that is not valid.
        for (const QByteArray &entry : setup) {
            const QString decoded = QFile::decodeName(base + entry);
            if (!entry.contains('=') && QFile::encodeName(decoded) != base + entry)
                QVERIFY2(!QFileInfo::exists(decoded), qPrintable(decoded));
        }
    } else {
        QCOMPARE(made, QStringList {path});
        QVERIFY(QFileInfo(path).path() == QFile::decodeName(base + madeIn));
    }
    // QTemporaryDir cannot remove names that are not UTF-8.
    for (auto entry = setup.crbegin(); entry != setup.crend(); ++entry) {
        const QByteArray name = base + entry->split('=').first();
        ::unlink(name.constData()) == 0 || ::rmdir(name.constData());
    }
}

QTEST_APPLESS_MAIN(UnpackDirectoryTest)

#include "unpackdirectorytest.moc"
