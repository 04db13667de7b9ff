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

// Characters that change what a terminal shows without showing themselves:
// controls, format characters (bidirectional overrides, zero-width ones),
// line and paragraph separators, and halves of a surrogate pair.
bool isInvisible(char32_t u)
{
    switch (QChar::category(u)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// @p text with each code point for which @p escape gives a text replaced by it.
template<typename Escape> QString escaped(const QString &text, Escape escape)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1);
        const char32_t u = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const QString replacement = escape(u);
        result += replacement.isNull() ? character : replacement;
        if (pair)
            ++i;
    }
    return result;
}
} // namespace

QString printable(const QString &text)
{
    return escaped(text, [](char32_t u) {
        if (!isInvisible(u))
            return QString();
        switch (u) {
        case '\n':
            return QStringLiteral("\\n");
        case '\r':
            return QStringLiteral("\\r");
        case '\t':
            return QStringLiteral("\\t");
        }
        if (u < 0x100)
            return QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        if (u < 0x10000)
            return QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        return QStringLiteral("\\U%1").arg(uint(u), 8, 16, QLatin1Char('0'));
    });
}

QString printableJson(const QString &json)
{
    // Below U+007F the writer has escaped what needs it inside strings, and
    // outside them stand only its own spaces and line feeds.
    return escaped(json, [](char32_t u) {
        if (u < 0x7F || !isInvisible(u))
            return QString();
        const auto unit = [](uint value) { return QStringLiteral("\\u%1").arg(value, 4, 16, QLatin1Char('0')); };
        if (QChar::requiresSurrogates(u))
            return unit(QChar::highSurrogate(u)) + unit(QChar::lowSurrogate(u));
        return unit(u);
    });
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
