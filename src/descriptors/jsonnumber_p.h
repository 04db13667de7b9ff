#ifndef JSONNUMBER_P_H
#define JSONNUMBER_P_H

#include <QtCore/QtGlobal>

namespace VellPublicPrivate
{

// Whether Qt 5's JSON parser takes a number, judged from the characters it
// scanned as one: an optional '-', "0" or digits, an optional '.' with
// digits, an optional 'e' or 'E' with an optional sign and digits, each
// digit string possibly empty. The parser asks QByteArray::toLongLong and
// then QByteArray::toDouble, whose double-conversion reads it with no flags:
// there must be a digit before any exponent, and digits after an 'e'. Its
// value is rounded correctly; Qt refuses one that rounds to infinity, and
// one with a digit from 1 to 9 before any 'e' that rounds to zero. Fed one
// character at a time, it holds a fixed number of them, whatever the length.
class JsonNumber
{
public:
    void integerDigit(char digit)
    {
        m_anyDigit = true;
        // The parser's integer part is "0" or has no leading zero.
        if (digit == '0' && m_integerDigits == 0)
            return;
        ++m_integerDigits;
        significant(digit);
    }
    void fractionDigit(char digit)
    {
        m_anyDigit = true;
        if (digit == '0' && m_kept == 0)
            ++m_leadingFractionZeros;
        else
            significant(digit);
    }
    void exponentMark() { m_exponentMark = true; }
    void exponentSign(char sign) { m_exponentNegative = sign == '-'; }
    void exponentDigit(char digit);

    bool accepted() const;

    // Significant digits kept: enough to compare with the bounds below
    // exactly, whose longest has 752.
    static constexpr int KeptDigits = 800;

private:
    void significant(char digit)
    {
        if (m_kept < KeptDigits)
            m_digits[m_kept++] = digit;
        else if (digit != '0')
            m_nonzeroDropped = true;
    }
    // The value is 0.<m_digits...> * 10^power().
    qint64 power() const;
    // <0, 0 or >0 as the value is below, at or above 0.<digits> * 10^power.
    int compare(const char *digits, qint64 power) const;

    bool m_anyDigit = false;
    bool m_exponentMark = false;
    bool m_exponentDigit = false;
    bool m_exponentNegative = false;
    // double-conversion's own cap on the exponent's digits.
    int m_exponent = 0;
    char m_digits[KeptDigits];
    int m_kept = 0;
    bool m_nonzeroDropped = false;
    qint64 m_integerDigits = 0;
    qint64 m_leadingFractionZeros = 0;
};

} // namespace VellPublicPrivate

#endif // JSONNUMBER_P_H
