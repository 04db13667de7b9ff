#ifndef TEXTTABLE_H
#define TEXTTABLE_H

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

/**
 * Plain-text columns, padded to the widest cell. The last column is never
 * padded, so wide text (Chinese remarks) belongs there.
 */
class TextTable
{
public:
    enum Alignment { Left, Right };

    explicit TextTable(const QStringList &header, const QVector<Alignment> &alignments = {});

    void addRow(const QStringList &cells);
    /** The header and the rows, each line prefixed by @p indent and ended by a line feed. */
    QString render(const QString &indent = QString()) const;

private:
    QVector<QStringList> m_rows;
    QVector<Alignment> m_alignments;
};

#endif // TEXTTABLE_H
