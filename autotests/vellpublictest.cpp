/*
 * Checks the VellPublic class and its version macros, partly while compiling and partly at run
 * time. The static assertions stop the build when the type gains data, can no longer be copied or
 * moved, or when the packed version number and its parts disagree. The two slots then compare the
 * result of assignment and the text of the version.
 */
#include "vellpublic.h"
#include "vellpublic_version.h"

#include <QTest>

#include <type_traits>
#include <utility>

static_assert(std::is_empty<VellPublic>::value, "VellPublic holds no state");
static_assert(std::is_copy_constructible<VellPublic>::value, "VellPublic can be copied");
static_assert(std::is_move_constructible<VellPublic>::value, "VellPublic can be moved");
static_assert(VELLPUBLIC_VERSION
        == QT_VERSION_CHECK(VELLPUBLIC_VERSION_MAJOR, VELLPUBLIC_VERSION_MINOR, VELLPUBLIC_VERSION_PATCH),
    "the version number is made of its parts as Qt's are");

class VellPublicTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void assignmentReturnsTheTarget();
    void versionMacrosNameTheProjectVersion();
};

void VellPublicTest::assignmentReturnsTheTarget()
{
    VellPublic a;
    const VellPublic b(a);
    VellPublic c(std::move(a));

    // Equal addresses show that assignment yields c itself, both from an lvalue and from a
    // temporary.
    QCOMPARE(&(c = b), &c);
    QCOMPARE(&(c = VellPublic()), &c);
}

void VellPublicTest::versionMacrosNameTheProjectVersion()
{
    const QString fromParts = QStringLiteral("%1.%2.%3")
                                  .arg(VELLPUBLIC_VERSION_MAJOR)
                                  .arg(VELLPUBLIC_VERSION_MINOR)
                                  .arg(VELLPUBLIC_VERSION_PATCH);
    QCOMPARE(QLatin1String(VELLPUBLIC_VERSION_STRING), QLatin1String(VELLPUBLIC_PROJECT_VERSION));
    QCOMPARE(fromParts, QLatin1String(VELLPUBLIC_PROJECT_VERSION));
}

QTEST_APPLESS_MAIN(VellPublicTest)

#include "vellpublictest.moc"
