#include "vellpublic.h"

#include "descriptorfile_p.h"
#include "suffix_p.h"
#include "vellpublic_p.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <new>

using VellPublicPrivate::SuffixReading;

namespace
{

bool isAsciiNamed(const QChar *chars, qsizetype length, const char *upper)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (!upper[i] || (chars[i].unicode() & ~0x20) != char16_t(upper[i]))
            return false;
    }
    return upper[length] == 0;
}

SuffixReading readingOf(const QString &upper)
{
    if (upper == QLatin1String("JSON"))
        return SuffixReading::Json;
    if (upper == QLatin1String("XML"))
        return SuffixReading::Xml;
    return SuffixReading::Table;
}

} // namespace

// Written out rather than through QFileInfo, which costs a small descriptor's
// reading a tenth of a microsecond (docs/benchmarks.md). Qt keeps the
// positions in 16 bits and a longer path gets what they make of it, so it is
// left to QFileInfo; beyond ASCII, case is Qt's ("\u017F" is "S").
SuffixReading VellPublicPrivate::readingOfSuffix(const QString &path, QString &upper)
{
    if (path.size() > 32767) {
        upper = QFileInfo(path).suffix().toUpper();
        return readingOf(upper);
    }
    const QChar *const chars = path.constData();
    qsizetype from = path.size();
    while (from > 0 && chars[from - 1] != QLatin1Char('.')) {
        const QChar c = chars[from - 1];
#ifdef Q_OS_WIN
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
        const bool separator = c == QLatin1Char('/');
#endif
        if (separator) {
            upper.clear();
            return SuffixReading::Table;
        }
        --from;
    }
    if (from == 0) {
        upper.clear();
        return SuffixReading::Table;
    }
    const QChar *const suffix = chars + from;
    const qsizetype length = path.size() - from;
    if (std::any_of(suffix, suffix + length, [](QChar c) { return c.unicode() >= 0x80; })) {
        upper = path.mid(from).toUpper();
        return readingOf(upper);
    }
    // Letters are ASCII: one bit from their capitals.
    if (isAsciiNamed(suffix, length, "JSON"))
        return SuffixReading::Json;
    if (isAsciiNamed(suffix, length, "XML"))
        return SuffixReading::Xml;
    upper.resize(int(length));
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = suffix[i].unicode();
        upper[int(i)] = QChar(c >= 'a' && c <= 'z' ? c - 0x20 : c);
    }
    return SuffixReading::Table;
}

int GetDBTypeByFile(const QString &strFilePath)
{
    return VellPublicPrivate::dbTypeByFile(strFilePath, nullptr);
}

int VellPublicPrivate::dbTypeByFile(const QString &strFilePath, QString *reason, QString *subject)
{
    // A host cannot be asked to survive an exception from a lookup: running
    // out of memory on a descriptor is one more descriptor not recognised.
    try {
        QString suffix;
        switch (readingOfSuffix(strFilePath, suffix)) {
        case SuffixReading::Json:
            return dbTypeByJsonFile(strFilePath, reason, subject);
        case SuffixReading::Xml:
            return dbTypeByXmlFile(strFilePath, reason);
        case SuffixReading::Table:
            break;
        }
        const int dbType = QPublicData::Instance()->GetProjectDBType(suffix);
        if (dbType == 0)
            explain(reason, [&] { return QStringLiteral("no table row has the file suffix \"%1\"").arg(suffix); });
        return dbType;
    } catch (const std::bad_alloc &) {
        explain(reason, [] { return QStringLiteral("out of memory"); });
        return 0;
    }
}
