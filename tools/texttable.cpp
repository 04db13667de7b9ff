#include "texttable.h"

#include <algorithm>

namespace
{
// Terminal columns of a text: East Asian wide characters take two.
int displayWidth(const QString &text)
{
    int width = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            ++i; // the planes above the BMP that hold characters are all wide
            width += 2;
        } else if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
            || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
            || (c >= 0xFFE0 && c <= 0xFFE6)) {
            width += 2;
        } else {
            width += 1;
        }
    }
    return width;
}
} // namespace

QString printable(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u <= 0x9F)) {
            result += c;
            continue;
        }
        switch (u) {
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        default:
            result += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        }
    }
    return result;
}

TextTable::TextTable(const QStringList &header, const QVector<Alignment> &alignments)
    : m_rows {header}
    , m_alignments(alignments)
{
    m_alignments.resize(header.size());
}

void TextTable::addRow(const QStringList &cells)
{
    QStringList row;
    for (const QString &cell : cells)
        row.append(printable(cell));
    m_rows.append(row);
}

QString TextTable::render(const QString &indent) const
{
    QVector<int> widths(m_alignments.size(), 0);
    for (const QStringList &row : m_rows) {
        for (int column = 0; column < row.size() && column < widths.size(); ++column)
            widths[column] = std::max(widths[column], displayWidth(row.at(column)));
    }

    QString text;
    for (const QStringList &row : m_rows) {
        QString line = indent;
        for (int column = 0; column < row.size(); ++column) {
            if (column > 0)
                line += QLatin1String("  ");
            const QString &cell = row.at(column);
            const QString padding(std::max(0, widths.value(column) - displayWidth(cell)), QLatin1Char(' '));
            if (m_alignments.value(column) == Right)
                line += padding + cell;
            else
                line += cell + padding;
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text;
}
