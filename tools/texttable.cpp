#include "texttable.h"

#include <algorithm>

TextTable::TextTable(const QStringList &header, const QVector<Alignment> &alignments)
    : m_rows {header}
    , m_alignments(alignments)
{
    m_alignments.resize(header.size());
}

void TextTable::addRow(const QStringList &cells)
{
    m_rows.append(cells);
}

QString TextTable::render(const QString &indent) const
{
    QVector<int> widths(m_alignments.size(), 0);
    for (const QStringList &row : m_rows) {
        for (int column = 0; column < row.size() && column < widths.size(); ++column)
            widths[column] = std::max(widths[column], int(row.at(column).size()));
    }

    QString text;
    for (const QStringList &row : m_rows) {
        QString line = indent;
        for (int column = 0; column < row.size(); ++column) {
            if (column > 0)
                line += QLatin1String("  ");
            const QString &cell = row.at(column);
            const bool last = column + 1 == row.size();
            if (column < widths.size() && m_alignments.at(column) == Right)
                line += cell.rightJustified(widths.at(column));
            else
                line += last ? cell : cell.leftJustified(widths.value(column));
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text;
}
