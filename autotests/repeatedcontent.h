#ifndef REPEATEDCONTENT_H
#define REPEATEDCONTENT_H

// A large file described by its shape, a head, a unit repeated and a tail,
// and written block by block: the tests and the benchmark make descriptors
// of hundreds of megabytes without holding them.

#include <QByteArray>
#include <QFile>
#include <QMetaType>

struct RepeatedContent
{
    QByteArray head;
    // Each '#' in the unit becomes the number of its repetition, from 0.
    QByteArray unit;
    qint64 count = 0;
    QByteArray tail;

    // The whole content, for shapes small enough to hold.
    QByteArray bytes() const
    {
        QByteArray all = head;
        for (qint64 i = 0; i < count; ++i)
            all += repetition(i);
        return all + tail;
    }

    QByteArray repetition(qint64 i) const
    {
        return unit.contains('#') ? QByteArray(unit).replace('#', QByteArray::number(i)) : unit;
    }

    // Repeats the unit as often as @p bytes allow, and pads the rest with
    // spaces before the tail: exactly @p bytes, if the head and tail fit.
    RepeatedContent &fill(qint64 bytes)
    {
        qint64 size = head.size() + tail.size();
        for (count = 0; size + repetition(count).size() <= bytes; ++count)
            size += repetition(count).size();
        tail.prepend(QByteArray(int(qMax<qint64>(0, bytes - size)), ' '));
        return *this;
    }

    // Writes the content to @p path; false if it could not.
    bool write(const QString &path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
            return false;
        QByteArray block;
        for (qint64 i = 0; i < count; ++i) {
            block += repetition(i);
            if (block.size() >= 1 << 20) {
                if (file.write(block) != block.size())
                    return false;
                block.clear();
            }
        }
        return file.write(block + tail) == block.size() + tail.size();
    }
};
Q_DECLARE_METATYPE(RepeatedContent)

#endif // REPEATEDCONTENT_H
