#ifndef TEXTTABLE_H
#define TEXTTABLE_H

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

/**
 * Plain-text columns, padded to the widest cell. The last column is never
 * padded, so wide text (Chinese remarks) belongs there. Cells are printed
 * through printable().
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

/**
 * @p text with its control characters escaped (\n, \r, \t, else \xHH), so
 * that a name holding a line feed cannot print a line of its own.
 */
QString printable(const QString &text);

#endif // TEXTTABLE_H
