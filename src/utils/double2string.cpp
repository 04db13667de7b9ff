#include "vellpublic.h"

#include <QtCore/QtGlobal>

#include <cmath>

namespace
{
// No double has more decimals than 2^-1074 has: beyond this every further
// digit is a zero that the trimming would remove again, while Qt's formatting
// grows with the precision and fails for huge ones.
constexpr int MaxDecimals = 1074;
} // namespace

QString Double2String(const double &dValue, const int &nPrecision)
{
    // A NaN fails the comparison and gives "0" as well.
    if (!(std::fabs(dValue) > 1e-10))
        return QStringLiteral("0");

    QString text = QString::number(dValue, 'f', qMin(nPrecision, MaxDecimals));
    // With decimals the text has a point, so the trimming stops there at the latest.
    if (nPrecision > 0) {
        int length = text.size();
        while (text.at(length - 1) == QLatin1Char('0'))
            --length;
        if (text.at(length - 1) == QLatin1Char('.'))
            --length;
        text.truncate(length);
    }
    return text;
}
