#ifndef UNICODEBYTES_H
#define UNICODEBYTES_H

// Text as the bytes of UTF-16 or UTF-32, written without a codec, so that
// every build makes the same bytes.

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtEndian>

namespace UnicodeBytes
{

// @p text in UTF-16, with or without a byte-order mark.
inline QByteArray utf16(const QString &text, bool bigEndian, bool byteOrderMark = true)
{
    const QString units = (byteOrderMark ? QString(QChar(0xfeff)) : QString()) + text;
    QByteArray bytes(units.size() * 2, Qt::Uninitialized);
    if (bigEndian)
        qToBigEndian<quint16>(units.utf16(), units.size(), bytes.data());
    else
        qToLittleEndian<quint16>(units.utf16(), units.size(), bytes.data());
    return bytes;
}

// @p text in UTF-32, with or without a byte-order mark.
inline QByteArray utf32(const QString &text, bool bigEndian, bool byteOrderMark = true)
{
    const QVector<uint> points = ((byteOrderMark ? QString(QChar(0xfeff)) : QString()) + text).toUcs4();
    QByteArray bytes(points.size() * 4, Qt::Uninitialized);
    if (bigEndian)
        qToBigEndian<quint32>(points.constData(), points.size(), bytes.data());
    else
        qToLittleEndian<quint32>(points.constData(), points.size(), bytes.data());
    return bytes;
}

} // namespace UnicodeBytes

#endif // UNICODEBYTES_H
