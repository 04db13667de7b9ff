#include "vellpublic.h"

#include <QTest>

#include <type_traits>
#include <utility>

static_assert(std::is_empty<VellPublic>::value, "VellPublic holds no state");
static_assert(std::is_copy_constructible<VellPublic>::value, "VellPublic can be copied");
static_assert(std::is_move_constructible<VellPublic>::value, "VellPublic can be moved");

class VellPublicTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void assignmentReturnsTheTarget();
};

void VellPublicTest::assignmentReturnsTheTarget()
{
    VellPublic a;
    const VellPublic b(a);
    VellPublic c(std::move(a));

    QCOMPARE(&(c = b), &c);
    QCOMPARE(&(c = VellPublic()), &c);
}

QTEST_APPLESS_MAIN(VellPublicTest)

#include "vellpublictest.moc"
