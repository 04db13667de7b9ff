#include "nativepath_p.h"

#include "vellpublic_p.h"

#include <QtCore/QFile>

#if !defined(_WIN32) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QtCore/QTextCodec>
#endif

#include <algorithm>
#include <cstring>

namespace
{

#ifndef _WIN32
// Whether @p path is ASCII without NUL, under a file-name encoding that
// gives such text as its own bytes and back: UTF-8 or Latin-1 (Qt 5's
// locale codec, or none), always on Qt 6. Then the checks below cannot fail,
// and the bytes are the Latin-1 ones.
bool isPlainAscii(const QString &path)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    static QTextCodec *const utf8 = QTextCodec::codecForMib(106);
    static QTextCodec *const latin1 = QTextCodec::codecForMib(4);
    const QTextCodec *const codec = QTextCodec::codecForLocale();
    if (codec && codec != utf8 && codec != latin1)
        return false;
#endif
    // Four units at a time: none at 0x80 or above, none 0 (a zero unit
    // sets its top bit in (x - 1) & ~x).
    const char16_t *units = reinterpret_cast<const char16_t *>(path.constData());
    const qsizetype size = path.size();
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 x;
        std::memcpy(&x, units + i, sizeof(x));
        if ((x & 0xff80ff80ff80ff80ull) || ((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull))
            return false;
    }
    return std::all_of(units + i, units + size, [](char16_t c) { return c - 1u < 0x7fu; });
}

// The first character of @p path that does not come back from the
// file-name encoding alone, as "U+D800 at character 6"; empty when each
// comes back but the whole does not.
QString firstLost(const QString &path)
{
    for (qsizetype i = 0; i < path.size();) {
        const bool pair = path.at(i).isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate();
        const QString character = path.mid(i, pair ? 2 : 1);
        if (QFile::decodeName(QFile::encodeName(character)) != character) {
            const uint code
                = pair ? QChar::surrogateToUcs4(character.at(0), character.at(1)) : character.at(0).unicode();
            return QStringLiteral("U+%1 at character %2")
                .arg(QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                .arg(i + 1);
        }
        i += pair ? 2 : 1;
    }
    return QString();
}
#endif

} // namespace

bool VellPublicPrivate::toNativePath(const QString &path, NativePath &native, QString *reason)
{
#ifndef _WIN32
    if (isPlainAscii(path)) {
        native = path.toLatin1();
        return true;
    }
#endif
    if (path.contains(QChar(0))) {
        explain(reason, [] { return QStringLiteral("the path holds a NUL"); });
        return false;
    }
#ifdef _WIN32
    if (!fitsTheSystem(path, reason))
        return false;
    native = path;
    return true;
#else
    QByteArray bytes = QFile::encodeName(path);
    if (QFile::decodeName(bytes) != path) {
        explain(reason, [&] {
            const QString lost = firstLost(path);
            return QStringLiteral("the path is not valid in the file-name encoding: %1 does not survive it, and the "
                                  "system would be handed \"%2\", another path")
                .arg(lost.isEmpty() ? QStringLiteral("a character") : lost, QFile::decodeName(bytes));
        });
        return false;
    }
    native = std::move(bytes);
    return true;
#endif
}

#ifdef _WIN32
bool VellPublicPrivate::fitsTheSystem(const NativePath &native, QString *reason)
{
    if (native.size() <= MaxNativePathUnits)
        return true;
    explain(reason, [&] {
        return QStringLiteral("the path is longer than the system takes: %1 UTF-16 units, at most %2")
            .arg(native.size())
            .arg(MaxNativePathUnits);
    });
    return false;
}
#endif
