/*
 * Decides whether a scanned number is acceptable without computing a double. The digits fed in are
 * held as a decimal fraction and a power of ten, and the final check compares that form with two
 * exact decimal bounds, by power first and then digit by digit. The reader skips a minus sign
 * without passing it on, so magnitudes are compared.
 */
#include "jsonnumber_p.h"

#include <climits>

namespace
{

// The least magnitude that rounds to infinity, 2^1024 - 2^970 (half way
// between the largest double and 2^1024, which rounds to even: up), as
// 0.<digits> * 10^309.
const char RoundsToInfinity[] = "1797693134862315807937289714053034150799341327100378269361737789"
                                "8044496829276475094664901797758720709633028641669288791094655554"
                                "7851940402630657488671505820681908902000708383676273854845817711"
                                "5317644757302700698555713669596228429148198608349364752927190741"
                                "68444365510704342711559699508093042880177904174497792";
constexpr qint64 RoundsToInfinityPower = 309;

// The greatest magnitude that rounds to zero, 2^-1075 (half way between 0
// and the least subnormal, which rounds to even: down), as
// 0.<digits> * 10^-323.
const char RoundsToZero[] = "2470328229206232720882843964341106861825299013071623822127928412"
                            "5033775363510437593264991818081799618989828234772285886546332835"
                            "5177969898199387398005390939063150356595155702263922908583924491"
                            "0518443593180284993653615250031937045767824921936562366986365848"
                            "0757001585769269903706311928279558551332927834338409351978015531"
                            "2465972635795746227664652728272200563740064854999770965994704540"
                            "2082816622623785739345073633900796776193057750674017632467360096"
                            "8951340535537458516661134223766678604162159680461914467291840300"
                            "5300575308490487653917113865916462395249126236538818796362393732"
                            "8042389101867234849766823508986338858792562830275599565752445550"
                            "7255189313690836254779186948667994968324049705821028513185451396"
                            "213837722826145437693412532098591327667236328125";
constexpr qint64 RoundsToZeroPower = -323;

} // namespace

void VellPublicPrivate::JsonNumber::exponentDigit(char digit)
{
    m_exponentDigit = true;
    // As double-conversion reads it: beyond INT_MAX / 2 it stays there.
    constexpr int cap = INT_MAX / 2;
    const int value = digit - '0';
    // Tests before multiplying, so the int cannot overflow. With a 32-bit int the cap is
    // 1073741823: 107374182 may still take a digit up to 3, and once at the cap the exponent stays
    // there.
    if (m_exponent >= cap / 10 && !(m_exponent == cap / 10 && value <= cap % 10))
        m_exponent = cap;
    else
        m_exponent = m_exponent * 10 + value;
}

qint64 VellPublicPrivate::JsonNumber::power() const
{
    // 12.5e3 has two integer digits, so it is 0.125 * 10^5; 0.00125 has two leading fraction
    // zeros, so it is 0.125 * 10^-2.
    return (m_integerDigits > 0 ? m_integerDigits : -m_leadingFractionZeros)
        + (m_exponentNegative ? -qint64(m_exponent) : qint64(m_exponent));
}

int VellPublicPrivate::JsonNumber::compare(const char *digits, qint64 power) const
{
    const qint64 own = this->power();
    // Powers decide alone because both digit strings begin with a nonzero digit: 0.9 * 10^2 is
    // below 0.1 * 10^3. This needs m_kept above 0, which accepted() checks first.
    if (own != power)
        return own < power ? -1 : 1;
    int i = 0;
    for (; i < m_kept && digits[i] != 0; ++i) {
        if (m_digits[i] != digits[i])
            return m_digits[i] < digits[i] ? -1 : 1;
    }
    // The bound has digits left and its last one is not zero, so it is greater.
    if (digits[i] != 0)
        return -1;
    for (; i < m_kept; ++i) {
        if (m_digits[i] != '0')
            return 1;
    }
    // Digits beyond the kept ones matter just here, where all before them tie with the bound.
    return m_nonzeroDropped ? 1 : 0;
}

bool VellPublicPrivate::JsonNumber::accepted() const
{
    if (!m_anyDigit || (m_exponentMark && !m_exponentDigit))
        return false;
    // Zero, whatever its exponent.
    if (m_kept == 0)
        return true;
    // Most numbers are far from both bounds.
    const qint64 power = this->power();
    if (power > RoundsToZeroPower && power < RoundsToInfinityPower)
        return true;
    // Both tests are strict, so a tie with a bound is refused. At power 309, 1e308 passes and
    // 2e308 fails on its first digit; at power -323, 5e-324 passes and 2e-324 fails.
    return compare(RoundsToInfinity, RoundsToInfinityPower) < 0 && compare(RoundsToZero, RoundsToZeroPower) > 0;
}
