// The file functions as Windows sees paths: drive and share roots in every
// spelling, attributes, sharing, reserved device names, long paths.
//
// The rows that could empty a drive if DeleteFolder regressed run only on a
// scratch drive (VELLPUBLIC_SCRATCH_DRIVE) whose root holds the file
// vellpublic-scratch-drive; under wine, wine-run.sh maps one into the prefix.

#include "../plainwalk.h"
#include "vellpublic.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <windows.h>

namespace
{

const wchar_t *native(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

// "\\?\" form of an absolute path: reserved names and long paths as they are.
QString extended(const QString &path)
{
    return QLatin1String("\\\\?\\") + QDir::toNativeSeparators(path);
}

bool writeFile(const QString &path, const QByteArray &content = QByteArrayLiteral("x"))
{
    const HANDLE file
        = ::CreateFileW(native(extended(path)), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, content.constData(), DWORD(content.size()), &written, nullptr)
        && written == DWORD(content.size());
    ::CloseHandle(file);
    return ok;
}

bool exists(const QString &path)
{
    return ::GetFileAttributesW(native(extended(path))) != INVALID_FILE_ATTRIBUTES;
}

QStringList names(std::initializer_list<const char *> utf8)
{
    QStringList list;
    for (const char *name : utf8)
        list.append(QString::fromUtf8(name));
    return list;
}

// Builds @p tree under @p root: "name/" a folder, "name" a file, and a
// prefix of attributes: "h:" hidden, "s:" system, "r:" read-only.
bool buildTree(const QString &root, const QStringList &tree)
{
    if (!::CreateDirectoryW(native(extended(root)), nullptr))
        return false;
    for (QString entry : tree) {
        DWORD attributes = FILE_ATTRIBUTE_NORMAL;
        while (entry.size() > 2 && entry.at(1) == QLatin1Char(':')) {
            const char mark = entry.at(0).toLatin1();
            attributes |= mark == 'h' ? FILE_ATTRIBUTE_HIDDEN
                : mark == 's'         ? FILE_ATTRIBUTE_SYSTEM
                                      : FILE_ATTRIBUTE_READONLY;
            entry = entry.mid(2);
        }
        const QString path = root + QLatin1Char('/') + entry;
        const bool folder = path.endsWith(QLatin1Char('/'));
        if (folder ? !::CreateDirectoryW(native(extended(path.chopped(1))), nullptr) : !writeFile(path))
            return false;
        if (attributes != FILE_ATTRIBUTE_NORMAL
            && !::SetFileAttributesW(
                native(extended(folder ? path.chopped(1) : path)), attributes & ~FILE_ATTRIBUTE_NORMAL))
            return false;
    }
    return true;
}

// What is left under @p root, relative to it, in name order.
QStringList leftUnder(const QString &root)
{
    QStringList left;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW(native(extended(root) + QLatin1String("\\*")), &data);
    if (find == INVALID_HANDLE_VALUE)
        return left;
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        left.append(name);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            for (const QString &inner : leftUnder(root + QLatin1Char('/') + name))
                left.append(name + QLatin1Char('/') + inner);
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    left.sort();
    return left;
}

// Makes everything under @p root writable again, so that it can go.
void clearAttributes(const QString &root)
{
    for (const QString &entry : leftUnder(root))
        ::SetFileAttributesW(native(extended(root + QLatin1Char('/') + entry)), FILE_ATTRIBUTE_NORMAL);
}

} // namespace

class WindowsFilesTest : public QObject
{
    Q_OBJECT

private:
    QString m_drive; // "T:"
    QString m_root; // "T:/"

    // A fresh folder on the scratch drive, and a canary file and folder in
    // its root that a refused call must leave.
    QString freshFolder(const char *name)
    {
        const QString path = m_root + QLatin1String(name);
        if (exists(path))
            DeleteFolder(path);
        if (!QDir().mkpath(path))
            return QString();
        return path;
    }

    QString onDrive(const QString &path) const { return path.contains(QLatin1String("%1")) ? path.arg(m_drive) : path; }

    void plantCanaries()
    {
        QDir().mkpath(m_root + QLatin1String("canary-folder"));
        QFile::remove(m_root + QLatin1String("canary-folder/file"));
        QFile::remove(m_root + QLatin1String("canary"));
        QVERIFY(writeFile(m_root + QLatin1String("canary")));
        QVERIFY(writeFile(m_root + QLatin1String("canary-folder/file")));
    }

    void checkCanaries()
    {
        QVERIFY(exists(m_root + QLatin1String("vellpublic-scratch-drive")));
        QVERIFY(exists(m_root + QLatin1String("canary")));
        QVERIFY(exists(m_root + QLatin1String("canary-folder/file")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_drive = QString::fromLocal8Bit(qgetenv("VELLPUBLIC_SCRATCH_DRIVE")).toUpper();
        if (m_drive.isEmpty())
            QSKIP("no scratch drive: set VELLPUBLIC_SCRATCH_DRIVE to a drive made for this test");
        QVERIFY2(m_drive.size() == 2 && m_drive.at(0) >= QLatin1Char('D') && m_drive.at(0) <= QLatin1Char('Y')
                && m_drive.at(1) == QLatin1Char(':'),
            "VELLPUBLIC_SCRATCH_DRIVE is one of D: to Y:");
        m_root = m_drive + QLatin1Char('/');
        QVERIFY2(QFileInfo::exists(m_root + QLatin1String("vellpublic-scratch-drive")),
            "the scratch drive's root holds no vellpublic-scratch-drive");
        const QString system = QDir::fromNativeSeparators(QString::fromLocal8Bit(qgetenv("SystemDrive")));
        QVERIFY2(!system.startsWith(m_drive, Qt::CaseInsensitive), "the scratch drive is the system drive");
    }

    void rootsAreRefused_data()
    {
        QTest::addColumn<QString>("path"); // "%1" is the scratch drive, "T:"
        QTest::addColumn<QString>("workingFolder"); // on the scratch drive

        QTest::newRow("drive alone, working folder at the root") << "%1"
                                                                 << "%1/";
        QTest::newRow("drive alone, working folder below the root") << "%1"
                                                                    << "%1/sub";
        QTest::newRow("drive and dot") << "%1."
                                       << "%1/sub";
        QTest::newRow("drive and dot dot") << "%1.."
                                           << "%1/sub";
        QTest::newRow("root, backslash") << "%1\\"
                                         << "%1/";
        QTest::newRow("root, slash") << "%1/"
                                     << "%1/";
        QTest::newRow("root, doubled separators") << "%1\\\\"
                                                  << "%1/";
        QTest::newRow("parent of the root") << "%1/.."
                                            << "%1/";
        QTest::newRow("parent of the root, backslash") << "%1\\..\\."
                                                       << "%1/";
        QTest::newRow("up out of a folder to the root") << "%1/sub/.."
                                                        << "%1/";
        QTest::newRow("up past the root") << "%1\\sub\\..\\..\\.."
                                          << "%1/";
        QTest::newRow("root, extended path") << "\\\\?\\%1\\"
                                             << "%1/";
        QTest::newRow("root, device path") << "\\\\.\\%1\\"
                                           << "%1/";
        QTest::newRow("root, slashed device path") << "//./%1/"
                                                   << "%1/";
        QTest::newRow("drive-relative dot dot below the root") << "%1..\\.."
                                                               << "%1/sub";
        QTest::newRow("dot at the root") << "."
                                         << "%1/";
        QTest::newRow("dot dot at the root") << ".."
                                             << "%1/";
        QTest::newRow("dot dot below the root") << ".."
                                                << "%1/sub";
        QTest::newRow("root of the working drive") << "\\"
                                                   << "%1/sub";
        QTest::newRow("root of the working drive, slash") << "/"
                                                          << "%1/sub";
    }

    void rootsAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, workingFolder);
        plantCanaries();
        QVERIFY(QDir().mkpath(m_root + QLatin1String("sub/keep")));
        const QString previous = QDir::currentPath();
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        QVERIFY(QDir::setCurrent(workingFolder.arg(m_drive)));

        QVERIFY(!DeleteFolder(onDrive(path)));
        checkCanaries();
        QVERIFY(exists(m_root + QLatin1String("sub/keep")));
    }

    // Links made by wine-run.sh: under wine they look like plain folders,
    // so only what they lead to can tell the root.
    void linksToTheRootAreNotFollowed()
    {
        if (!exists(m_root + QLatin1String("link-to-root")))
            QSKIP("no links to the root on this drive (wine-run.sh makes them)");
        plantCanaries();
        QVERIFY(!DeleteFolder(m_root + QLatin1String("link-to-root")));
        checkCanaries();
        // Removed as a link on Windows, left in place under wine.
        DeleteFolder(m_root + QLatin1String("holds-link-to-root"));
        checkCanaries();
    }

    void shareRootsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        // No share is served here; these check that the spelling alone is refused.
        QTest::newRow("share root") << "\\\\vellpublic-host\\share";
        QTest::newRow("share root, separator") << "\\\\vellpublic-host\\share\\";
        QTest::newRow("share root, slashes") << "//vellpublic-host/share/";
        QTest::newRow("parent of a share folder") << "\\\\vellpublic-host\\share\\folder\\..";
        QTest::newRow("share root, extended path") << "\\\\?\\UNC\\vellpublic-host\\share\\";
        QTest::newRow("server alone") << "\\\\vellpublic-host";
        QTest::newRow("pipe folder") << "\\\\.\\pipe\\";
    }

    void shareRootsAreRefused()
    {
        QFETCH(QString, path);
        QVERIFY(!DeleteFolder(path));
    }

    void drivePathsNameTheFolder_data()
    {
        QTest::addColumn<QString>("path"); // of T:/named, "%1" is the drive

        QTest::newRow("drive-relative") << "%1named";
        QTest::newRow("drive-relative with dot dot") << "%1sub\\..\\named";
        QTest::newRow("backslashes") << "%1\\named";
        QTest::newRow("trailing separator") << "%1/named/";
        QTest::newRow("extended path") << "\\\\?\\%1\\named";
        QTest::newRow("letter case") << "%1/NAMED";
    }

    void drivePathsNameTheFolder()
    {
        QFETCH(QString, path);
        plantCanaries();
        const QString named = freshFolder("named");
        QVERIFY(!named.isEmpty());
        QVERIFY(writeFile(named + QLatin1String("/file")));
        QVERIFY(QDir().mkpath(m_root + QLatin1String("sub")));
        const QString previous = QDir::currentPath();
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        QVERIFY(QDir::setCurrent(m_root));

        QVERIFY(DeleteFolder(onDrive(path)));
        QVERIFY(!exists(named));
        QVERIFY(exists(m_root + QLatin1String("sub")));
        checkCanaries();
    }

    void entriesAreRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<DWORD>("attributes");

        QTest::newRow("hidden file") << "hidden" << DWORD(FILE_ATTRIBUTE_HIDDEN);
        QTest::newRow("system file") << "system" << DWORD(FILE_ATTRIBUTE_SYSTEM);
        QTest::newRow("hidden system file") << "both" << DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        QTest::newRow("archive file") << "archive" << DWORD(FILE_ATTRIBUTE_ARCHIVE);
        QTest::newRow("non-ASCII name") << QStringLiteral("工程文件 é") << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("name outside the BMP") << QStringLiteral("\U0001F600") << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("reserved name NUL.json") << "NUL.json" << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("reserved name CON.xml") << "CON.xml" << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("reserved name aux") << "aux" << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("trailing dot") << "dot." << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("trailing space") << "space " << DWORD(FILE_ATTRIBUTE_NORMAL);
    }

    void entriesAreRemoved()
    {
        QFETCH(QString, name);
        QFETCH(DWORD, attributes);
        const QString folder = freshFolder("entries");
        QVERIFY(!folder.isEmpty());
        const QString file = folder + QLatin1Char('/') + name;
        const QString inner = folder + QLatin1String("/folder-") + name;
        QVERIFY(writeFile(file));
        QVERIFY(::CreateDirectoryW(native(extended(inner)), nullptr));
        QVERIFY(writeFile(inner + QLatin1Char('/') + name));
        QVERIFY(::SetFileAttributesW(native(extended(file)), attributes));

        QVERIFY(DeleteFolder(folder));
        QVERIFY(!exists(folder));
    }

    // Beside the plain walk on the same trees: the same result and the same
    // entries left, but where the full "\\?\" paths mend the plain walk
    // (reserved names, trailing dots and spaces, which Qt's Win32 paths
    // cannot reach): there the plain walk leaves the entry and fails.
    void matchesThePlainWalk_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<bool>("mended");

        QTest::newRow("empty folder") << QStringList() << false;
        QTest::newRow("files, hidden and system ones") << names({"a", "h:b", "s:c", "h:s:d"}) << false;
        QTest::newRow("folder before a file by name") << names({"a/", "a/x", "a/y/", "a/y/z", "b"}) << false;
        QTest::newRow("hidden folder") << names({"h:a/", "a/x", "b"}) << false;
        QTest::newRow("read-only file deep inside") << names({"a/", "a/b/", "r:a/b/x", "a/b/y", "c"}) << false;
        QTest::newRow("read-only folder") << names({"r:a/", "a/x", "b"}) << false;
        QTest::newRow("non-ASCII names") << names({"工程/", "工程/描述.json", "é"}) << false;
        QTest::newRow("reserved device name") << names({"a", "NUL.json", "sub/", "sub/CON.xml"}) << true;
        QTest::newRow("trailing dot and space") << names({"a", "dot.", "space "}) << true;
    }

    void matchesThePlainWalk()
    {
        QFETCH(QStringList, tree);
        QFETCH(bool, mended);
        const QString folder = freshFolder("differential");
        QVERIFY(!folder.isEmpty());
        const QString plain = folder + QLatin1String("/plain");
        const QString ours = folder + QLatin1String("/ours");
        QVERIFY(buildTree(plain, tree));
        QVERIFY(buildTree(ours, tree));
        const auto cleanUp = qScopeGuard([&] {
            clearAttributes(folder);
            DeleteFolder(folder);
        });

        const bool plainResult = plainDeleteFolder(plain);
        const bool ourResult = DeleteFolder(ours);
        if (mended) {
            QVERIFY(!plainResult);
            QVERIFY(exists(plain));
            QVERIFY(ourResult);
            QVERIFY(!exists(ours));
        } else {
            QCOMPARE(ourResult, plainResult);
            QCOMPARE(leftUnder(ours), leftUnder(plain));
        }
    }

    void readOnlyFileStays()
    {
        const QString folder = freshFolder("readonly");
        QVERIFY(!folder.isEmpty());
        QVERIFY(writeFile(folder + QLatin1String("/a")));
        QVERIFY(writeFile(folder + QLatin1String("/b-readonly")));
        QVERIFY(writeFile(folder + QLatin1String("/c")));
        const QString readOnly = extended(folder + QLatin1String("/b-readonly"));
        QVERIFY(::SetFileAttributesW(native(readOnly), FILE_ATTRIBUTE_READONLY));

        QVERIFY(!DeleteFolder(folder));
        QVERIFY(exists(folder + QLatin1String("/b-readonly")));
        QVERIFY(!exists(folder + QLatin1String("/a")));
        QVERIFY(!exists(folder + QLatin1String("/c")));

        QVERIFY(::SetFileAttributesW(native(readOnly), FILE_ATTRIBUTE_NORMAL));
        QVERIFY(DeleteFolder(folder));
    }

    void fileOpenWithoutShareDeleteStays()
    {
        const QString folder = freshFolder("open");
        QVERIFY(!folder.isEmpty());
        QVERIFY(writeFile(folder + QLatin1String("/held")));
        QVERIFY(writeFile(folder + QLatin1String("/other")));
        const HANDLE held = ::CreateFileW(native(extended(folder + QLatin1String("/held"))), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        auto close = qScopeGuard([held] { ::CloseHandle(held); });

        QVERIFY(!DeleteFolder(folder));
        QVERIFY(exists(folder + QLatin1String("/held")));
        QVERIFY(!exists(folder + QLatin1String("/other")));

        close.dismiss();
        ::CloseHandle(held);
        QVERIFY(DeleteFolder(folder));
    }

    void treeDeeperThanMaxPath()
    {
        const QString folder = freshFolder("deep");
        QVERIFY(!folder.isEmpty());
        QString path = folder;
        const QString level = QString(40, QLatin1Char('d'));
        while (path.size() < 3 * MAX_PATH) {
            path += QLatin1Char('/') + level;
            QVERIFY(::CreateDirectoryW(native(extended(path)), nullptr));
            QVERIFY(writeFile(path + QLatin1String("/file")));
        }

        QVERIFY(DeleteFolder(folder));
        QVERIFY(!exists(folder));
    }

    void descriptorsWithReservedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");

        // The system opens the device, never the file, by such a name.
        QTest::newRow("NUL.json") << "NUL.json" << QByteArray(R"({"data":{"subject":"VASS"}})");
        QTest::newRow("CON.xml") << "CON.xml"
                                 << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType>"
                                               "</ProjectInfo></Project>");
        QTest::newRow("aux.json") << "aux.json" << QByteArray(R"({"data":{"subject":"VASS"}})");
    }

    void descriptorsWithReservedNames()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString folder = freshFolder("reserved");
        QVERIFY(!folder.isEmpty());
        QVERIFY(writeFile(folder + QLatin1Char('/') + name, content));

        // Returns at once, with nothing read from a device.
        QCOMPARE(GetDBTypeByFile(folder + QLatin1Char('/') + name), 0);
        QVERIFY(DeleteFolder(folder));
    }

    void namedPipeIsNoDescriptor()
    {
        const QString pipe = QStringLiteral("\\\\.\\pipe\\vellpublic-%1.json").arg(::GetCurrentProcessId());
        const HANDLE server = ::CreateNamedPipeW(
            native(pipe), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096, 0, nullptr);
        QVERIFY(server != INVALID_HANDLE_VALUE);
        const auto close = qScopeGuard([server] { ::CloseHandle(server); });

        // Neither waits for the pipe's other end.
        QCOMPARE(GetDBTypeByFile(pipe), 0);
        QVERIFY(!DeleteFolder(pipe));
        QVERIFY(!DeleteFolder(QStringLiteral("\\\\.\\pipe")));
    }

    void unpackDirectoryFollowsTmp()
    {
        const QString folder = freshFolder("tmp");
        QVERIFY(!folder.isEmpty());
        const QByteArray oldTmp = qgetenv("TMP");
        const QByteArray oldTemp = qgetenv("TEMP");
        const auto restore = qScopeGuard([&] {
            qputenv("TMP", oldTmp);
            qputenv("TEMP", oldTemp);
        });
        qputenv("TMP", QDir::toNativeSeparators(folder).toLocal8Bit());
        qputenv("TEMP", QDir::toNativeSeparators(folder).toLocal8Bit());

        const QString unpack = GetUnpackDirectory();
        QVERIFY2(unpack.startsWith(folder + QLatin1Char('/'), Qt::CaseInsensitive), qPrintable(unpack));
        QCOMPARE(unpack.size(), folder.size() + 1 + 38);
        QVERIFY(QFileInfo(unpack).isDir());
        QVERIFY(DeleteFolder(folder));
    }
};

QTEST_APPLESS_MAIN(WindowsFilesTest)

#include "windowsfilestest.moc"
