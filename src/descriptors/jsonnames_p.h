#ifndef JSONNAMES_P_H
#define JSONNAMES_P_H

#include "jsonreader_p.h"

#include <QtCore/QLatin1String>
#include <QtCore/QVarLengthArray>

namespace VellPublicPrivate
{

// Member names held, in the order they were added, as Qt 5's parser stores
// them, with Qt 5's comparisons of them. Those are not one order: two UTF-8
// names compare as Latin-1 text, with strncmp, so that what follows a NUL
// both hold at the same place plays no part; two UTF-16 names compare by
// code units; a UTF-8 name and a UTF-16 one by code points, a lone
// surrogate counting as U+FFFD.
class JsonNames
{
public:
    void add(const JsonName &name);
    int count() const { return int(m_entries.size()); }
    // What the names take as Qt 5 stores them, two bytes a UTF-16 unit.
    qint64 bytes() const { return qint64(m_bytes.size()) + 2 * qint64(m_units.size()); }
    // Drops the names from @p count on.
    void truncate(int count);

    // <0, 0 or >0 as Qt 5's parser orders name @p a before, with or after
    // name @p b when it sorts an object's members.
    int compare(int a, int b) const;
    // The same for QJsonObject::value(@p key) of Qt 5 as it looks a key up.
    int compare(int a, QLatin1String key) const;
    // Whether name @p a compares with every name the way it compares as
    // text, by code points: not so if it is UTF-8 and holds a NUL, or UTF-16
    // and holds a surrogate.
    bool regular(int a) const;

private:
    struct Entry
    {
        quint32 offset;
        quint32 size : 31;
        quint32 utf16 : 1;
    };

    const char *bytesOf(const Entry &e) const { return m_bytes.data() + e.offset; }
    const char16_t *unitsOf(const Entry &e) const { return m_units.data() + e.offset; }

    // Room for a descriptor's names without an allocation.
    QVarLengthArray<char, 256> m_bytes;
    QVarLengthArray<char16_t, 32> m_units;
    QVarLengthArray<Entry, 32> m_entries;
};

} // namespace VellPublicPrivate

#endif // JSONNAMES_P_H
