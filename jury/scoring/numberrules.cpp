#include "numberrules.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace NumberRules {

double textValue(const QString &text) {
    QByteArray number;
    bool seenDigit = false;
    bool seenPoint = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n')
            continue;
        if (u >= u'0' && u <= u'9') {
            number.append(char(u));
            seenDigit = true;
        } else if (u == u'.' && !seenPoint) {
            number.append('.');
            seenPoint = true;
        } else if ((u == u'-' || u == u'+') && number.isEmpty()) {
            number.append(char(u));
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0.0;
    // Always a decimal point, whatever the locale.
    const double value = number.toDouble();
    // "-0" reads as 0: a result text never carries a sign on zero.
    return value == 0.0 ? 0.0 : value;
}

float roundThousandths(float x) {
    // Rounded from the decimal the 32-bit value stands for (its shortest exact spelling), so
    // that a half typed as such is a half: -1.2345 gives -1.234 and 2.0005 gives 2.001, where
    // the binary value alone would fall either side of the half.
    if (!std::isfinite(x) || std::fabs(x) >= 1e7f)
        return x;  // no fraction left at this size
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
    const std::string_view text(buffer, size_t(written.ptr - buffer));
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    const size_t point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);

    // |x| * 1000 = thousandths + rest, rest in [0, 1).
    qint64 thousandths = 0;
    for (const char c : whole)
        thousandths = thousandths * 10 + (c - '0');
    for (size_t i = 0; i < 3; ++i)
        thousandths = thousandths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    const std::string_view rest = fraction.size() > 3 ? fraction.substr(3) : std::string_view();
    const int firstRest = rest.empty() ? 0 : rest.front() - '0';
    const bool restBeyondHalf =
        firstRest > 5 ||
        (firstRest == 5 && rest.find_first_not_of('0', 1) != std::string_view::npos);

    // floor(x * 1000 + 0.5): halves go towards plus infinity.
    qint64 rounded;
    if (!negative)
        rounded = thousandths + (firstRest >= 5 ? 1 : 0);
    else
        rounded = -(thousandths + (restBeyondHalf ? 1 : 0));
    if (rounded == 0)
        return 0.0f;
    return float(double(rounded) / 1000.0);
}

QString resultText(float value) {
    if (value == 0.0f || std::isnan(value))
        return QStringLiteral("0");
    QString text = QString::number(double(value), 'g', 7);
    QString exponent;
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        exponent = text.mid(e).toUpper();
        text.truncate(e);
    }
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text + exponent;
}

bool isBlank(const QString &text) {
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

}  // namespace NumberRules
