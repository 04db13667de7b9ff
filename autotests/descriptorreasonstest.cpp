// The reason beside each 0 of the XML descriptor path, from the internal
// entry point that the export wraps: the same reading gives the answer and
// its reason.

#include "scratchfiles.h"
#include "vellpublic_p.h"
#include "xmlbounds_p.h"

#include <QTest>

class DescriptorReasonsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_files.dir().isValid()); }

    void reason_data();
    void reason();

    void missingFile();

private:
    ScratchFiles m_files;
};

namespace
{
QByteArray productType(const QByteArray &type)
{
    return "<Project><ProjectInfo><ProjectType>" + type + "</ProjectType></ProjectInfo></Project>";
}
} // namespace

void DescriptorReasonsTest::reason_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not well-formed") << QByteArray("<Project>\n  <ProjectInfo>\n</Project>")
                                     << QStringLiteral("not well-formed XML: tag mismatch at line 3, column ");
    QTest::newRow("empty file") << QByteArray()
                                << QStringLiteral("not well-formed XML: unexpected end of file at line 1, column ");
    QTest::newRow("document element") << QByteArray("<project/>")
                                      << QStringLiteral("the document element is not \"Project\"");
    QTest::newRow("no ProjectInfo") << QByteArray("<Project><Info/></Project>")
                                    << QStringLiteral("no \"ProjectInfo\" element in \"Project\"");
    QTest::newRow("no ProjectType") << QByteArray("<Project><ProjectInfo/></Project>")
                                    << QStringLiteral("no \"ProjectType\" element in the first \"ProjectInfo\"");
    QTest::newRow("other product") << productType("VAS6")
                                   << QStringLiteral("the product name is not TESSARO: \"VAS6\"");
    QTest::newRow("empty product name") << productType("") << QStringLiteral("the product name is not TESSARO: \"\"");
    QTest::newRow("long product name") << productType(QByteArray(100, 'T'))
                                       << QStringLiteral("the product name is not TESSARO: \"%1...\" (100 characters)")
                                              .arg(QString(64, QLatin1Char('T')));
    QTest::newRow("depth") << "<Project>" + QByteArray("<a>").repeated(VellPublicPrivate::MaxXmlDepth)
            + QByteArray("</a>").repeated(VellPublicPrivate::MaxXmlDepth)
            + "</Project>" << QStringLiteral("refused: elements nested deeper than 1024 levels");
    QTest::newRow("brackets") << "<!DOCTYPE Project [<!ELEMENT Project " + QByteArray(300, '(') + "a"
            + QByteArray(300, ')') + ">]>" + productType("TESSARO")
                              << QStringLiteral("refused: content model brackets nested deeper than 256");
    QTest::newRow("attributes") << "<Project" + QByteArray(" a=''").repeated(VellPublicPrivate::MaxXmlAttributes + 1)
            + "/>" << QStringLiteral("refused: more than 262144 attributes in one start tag");
    QTest::newRow("expansion") << "<!DOCTYPE Project [<!ENTITY e \"" + QByteArray(4096, 'x') + "\">]><Project>"
            + QByteArray("&e;").repeated(4097)
            + "</Project>" << QStringLiteral("refused: entity references expand to more than 16777216 characters");
    QByteArray declarations;
    for (int i = 0; i < 30000; ++i)
        declarations += "<!ENTITY e" + QByteArray::number(i) + " \"v\">";
    QTest::newRow("declarations") << "<!DOCTYPE Project [" + declarations + "]>" + productType("TESSARO")
                                  << QStringLiteral("refused: ");
}

void DescriptorReasonsTest::reason()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = m_files.write(QStringLiteral("project.xml"), content);
    QVERIFY(!path.isEmpty());
    QString given;
    QCOMPARE(VellPublicPrivate::dbTypeByFile(path, &given), 0);
    QVERIFY2(given.startsWith(reason), qPrintable(given));
}

void DescriptorReasonsTest::missingFile()
{
    const QString path = m_files.dir().filePath(QStringLiteral("missing.xml"));
    QString given;
    QCOMPARE(VellPublicPrivate::dbTypeByFile(path, &given), 0);
    // The caller names the path; the reason does not repeat it.
    QVERIFY2(given.startsWith(QStringLiteral("cannot open the file: ")) && !given.contains(path), qPrintable(given));
}

QTEST_APPLESS_MAIN(DescriptorReasonsTest)

#include "descriptorreasonstest.moc"
