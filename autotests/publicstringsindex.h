#ifndef PUBLICSTRINGSINDEX_H
#define PUBLICSTRINGSINDEX_H

#include "publicstrings.h"

#include <QtCore/QVector>

// Every constant of publicstrings.h by reference, in declaration order, as
// this module holds it. The list is generated from the header at build time.
struct PublicString
{
    QString group;
    QString name;
    const QString *value;

    QString id() const { return group + QLatin1String("::") + name; }
};

inline const QVector<PublicString> &publicStrings()
{
    static const QVector<PublicString> all {
#define PUBLICSTRING(group, name) {QStringLiteral(#group), QStringLiteral(#name), &PublicStrings::group::name},
#include "publicstringsindex.inc"
#undef PUBLICSTRING
    };
    return all;
}

// The constants of one group, in declaration order.
inline QVector<PublicString> publicStringsOf(const QString &group)
{
    QVector<PublicString> result;
    for (const PublicString &entry : publicStrings()) {
        if (entry.group == group)
            result.append(entry);
    }
    return result;
}

// True when the QString's text is fixed data of its module (QStringLiteral),
// false when it was allocated.
inline bool isStaticText(const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 keeps no header for static data: the text has no owner to count.
    return !text.data_ptr().isMutable();
#else
    return const_cast<QString &>(text).data_ptr()->ref.isStatic();
#endif
}

#endif // PUBLICSTRINGSINDEX_H
