#ifndef DESCRIPTORORACLE_H
#define DESCRIPTORORACLE_H

// The differential oracle of the descriptor readers, one rule for both
// formats: the library's answer beside the plain reading's (plainreading.h,
// Qt 5's reading of the XML descriptor by setContent and of the JSON one by
// fromJson). They must agree; a difference is allowed only where the
// library gave 0 with a named refusal, "refused: " and the bound. Built
// from the library's own objects, for the reason beside each 0.

#include "plainreading.h"
#include "vellpublic_p.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QString>

namespace DescriptorOracle
{

// The library's answer for @p path, with its reason when it is 0.
inline PlainReading::Reading library(const QString &path)
{
    PlainReading::Reading answer;
    answer.dbType = VellPublicPrivate::dbTypeByFile(path, &answer.reason);
    if (answer.dbType != 0)
        answer.reason.clear();
    return answer;
}

inline bool isRefusal(const PlainReading::Reading &answer)
{
    return answer.dbType == 0 && answer.reason.startsWith(QLatin1String("refused: "));
}

enum class Verdict {
    Agrees, // the plain reading's answer
    Refused, // 0 where the plain reading answers otherwise, with a named refusal
    Differs, // any other difference: a fault of the library
    NoReference, // the plain reading crashed or did not end in time
};

inline Verdict judge(const PlainReading::Reading &library, int plain)
{
    if (plain == PlainReading::Crashed || plain == PlainReading::TimedOut)
        return Verdict::NoReference;
    if (library.dbType == plain)
        return Verdict::Agrees;
    return isRefusal(library) ? Verdict::Refused : Verdict::Differs;
}

// A verdict in words, for a failure message.
inline QByteArray describe(const PlainReading::Reading &library, int plain)
{
    QByteArray text = "library " + QByteArray::number(library.dbType);
    if (!library.reason.isEmpty())
        text += " (" + library.reason.toUtf8() + ")";
    const QByteArray plainText = plain == PlainReading::Crashed ? QByteArray("crashed")
        : plain == PlainReading::TimedOut                       ? QByteArray("did not end in time")
                                                                : QByteArray::number(plain);
    return text + ", plain reading " + plainText;
}

// The answers of Qt 5's plain reading (on amd64, the product's Qt) for
// inputs known by the digest of their bytes: the reference on builds whose
// own Qt reads differently (Qt 6) or whose plain reading cannot run beside
// the library (the DLL). One line an input, "<digest> <answer> <label>";
// '#' begins a comment. Qt 5 builds check every line against their own
// plain reading, so the table cannot go stale unnoticed.
class Qt5Answers
{
public:
    static QByteArray digest(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16);
    }

    // Reads the table at @p path; false if it could not be read.
    bool load(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 2)
                return false;
            bool ok = false;
            m_answers.insert(fields.at(0), fields.at(1).toInt(&ok));
            if (!ok)
                return false;
        }
        return true;
    }

    bool contains(const QByteArray &bytes) const { return m_answers.contains(digest(bytes)); }
    int answer(const QByteArray &bytes) const { return m_answers.value(digest(bytes), -1); }
    int size() const { return int(m_answers.size()); }

    static QByteArray line(const QByteArray &bytes, int answer, const QByteArray &label)
    {
        return digest(bytes) + ' ' + QByteArray::number(answer) + ' ' + label + '\n';
    }

private:
    QHash<QByteArray, int> m_answers;
};

} // namespace DescriptorOracle

#endif // DESCRIPTORORACLE_H
