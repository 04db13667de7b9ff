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
 * @p text with its control and format characters, line and paragraph
 * separators and lone surrogates escaped (\n, \r, \t, else \xHH, \uHHHH
 * or \UHHHHHHHH), so that a name holding a line feed cannot print a line of
 * its own, nor one holding U+202E show its end reversed.
 */
QString printable(const QString &text);

/**
 * The text of a JSON document with the same characters from U+007F on
 * written as \uHHHH escapes (surrogate pairs above the BMP), which read back
 * as the same text.
 */
QString printableJson(const QString &json);

#endif // TEXTTABLE_H
