// SPDX-License-Identifier: GPL-3.0-or-later
#include "EncoderContract.h"

#include <cmath>
#include <cstdio>

namespace {

// A finite double as decimal digits: value = 0.d1 d2 d3 ... x 10^pointPos (digits without
// leading zeros; "" for zero).
struct Decimal
{
    bool negative = false;
    QString digits;
    // After rounding to 15 digits, 12.25 is digits "1225" with pointPos 2, and 0.015 is "15" with
    // pointPos -1.
    int pointPos = 0;
};

Decimal ExactDecimal(double value)
{
    Decimal d;
    // Zero, infinities and NaN all give empty digits, and both formatters write empty digits as
    // zero.
    if (value == 0.0 || !std::isfinite(value)) {
        return d;
    }
    d.negative = value < 0;
    // glibc prints the exact binary value when asked for enough digits (767 suffice for any
    // double), so the roundings below are true decimal roundings.
    char buffer[1100];
    // Only the magnitude is printed and the sign is kept apart, so the rounding below works on
    // magnitudes and goes away from zero for negative values too.
    std::snprintf(buffer, sizeof buffer, "%.800e", std::fabs(value));
    const QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(u'e');
    QString digits = text.left(e);
    digits.remove(u'.');
    const int exponent = text.mid(e + 1).toInt();
    while (digits.endsWith(u'0')) {
        digits.chop(1);
    }
    d.digits = digits;
    // The digits are read as 0.d1 d2 ..., so the point lies one place past the printed exponent:
    // "1.225e+01" becomes 0.1225 x 10^2.
    d.pointPos = exponent + 1;
    return d;
}

// Keeps `keep` digits (counted from the first significant one), halves away from zero.
Decimal RoundDigits(Decimal d, qsizetype keep)
{
    if (d.digits.size() <= keep) {
        return d;
    }
    // A negative keep means the rounding place lies above the first digit. For example, tenths of
    // 0.0004 (pointPos -3) ask for keep -2, and the value rounds to nothing.
    if (keep < 0) {
        d.digits.clear();
        return d;
    }
    // Only the first dropped digit decides, so a 5 there always rounds up the magnitude.
    const bool up = d.digits[keep] >= u'5';
    d.digits.truncate(keep);
    if (up) {
        qsizetype i = d.digits.size() - 1;
        // The carry runs through trailing nines. For 9.96 kept to two digits, "99" rounds up, both
        // nines become zeros and a 1 is prepended, giving "100" with pointPos 2, which is 10.
        while (i >= 0 && d.digits[i] == u'9') {
            d.digits[i] = u'0';
            --i;
        }
        if (i >= 0) {
            d.digits[i] = QChar(d.digits[i].unicode() + 1);
        } else {
            d.digits.prepend(u'1');
            ++d.pointPos;
        }
    }
    while (d.digits.endsWith(u'0')) {
        d.digits.chop(1);
    }
    // A value that rounded away entirely also loses its sign, so no "-0" can be written.
    if (d.digits.isEmpty()) {
        d.negative = false;
    }
    return d;
}

// Plain notation with at least `minFraction` fraction digits.
QString Plain(const Decimal& d, int minFraction)
{
    QString integer;
    QString fraction;
    // There are three layouts: "15" with pointPos -4 gives 0.000015, "15" with pointPos 4 gives
    // 1500, and "1225" with pointPos 2 gives 12.25.
    if (d.pointPos <= 0) {
        integer = QStringLiteral("0");
        fraction = QString(-d.pointPos, u'0') + d.digits;
    } else if (d.pointPos >= d.digits.size()) {
        integer = d.digits + QString(d.pointPos - d.digits.size(), u'0');
    } else {
        integer = d.digits.left(d.pointPos);
        fraction = d.digits.mid(d.pointPos);
    }
    if (integer.isEmpty()) {
        integer = QStringLiteral("0");
    }
    while (fraction.size() < minFraction) {
        fraction += u'0';
    }
    QString out = d.negative ? QStringLiteral("-") : QString();
    out += integer;
    if (!fraction.isEmpty()) {
        out += u'.' + fraction;
    }
    return out;
}

} // namespace

QString FormatSectionStart(double seconds)
{
    Decimal d = RoundDigits(ExactDecimal(seconds), 15);
    // Tenths: keep the digits before the point plus one.
    d = RoundDigits(d, d.pointPos + 1);
    if (d.digits.isEmpty()) {
        return QStringLiteral("0.0");
    }
    return Plain(d, 1);
}

QString FormatSectionDuration(double seconds)
{
    const Decimal d = RoundDigits(ExactDecimal(seconds), 15);
    if (d.digits.isEmpty()) {
        return QStringLiteral("0");
    }
    const int exponent = d.pointPos - 1;
    // The exponent is the power of ten of the first digit: 0.000015 has -5 and stays plain, while
    // 0.0000015 has -6 and takes the E form "1.5E-6".
    if (exponent >= -5 && exponent < 15) {
        return Plain(d, 0);
    }
    QString out = d.negative ? QStringLiteral("-") : QString();
    out += d.digits.left(1);
    if (d.digits.size() > 1) {
        out += u'.' + d.digits.mid(1);
    }
    return out + u'E' + QString::number(exponent);
}

QString BuildEncoderCommand(const EncoderCommandInput& input)
{
    // profileArgs is joined with no separator of its own, so it must be empty or begin with a
    // blank.
    return QStringLiteral(" -y -i \"") + input.sourcePath + QStringLiteral("\" -ss ") +
           FormatSectionStart(input.start) + QStringLiteral(" -t ") +
           FormatSectionDuration(input.duration) + input.profileArgs + QStringLiteral(" \"") +
           input.outputPath + u'"';
}

QStringList BuildEncoderArguments(const EncoderCommandInput& input)
{
    QStringList args{QStringLiteral("-y"),
                     QStringLiteral("-i"),
                     input.sourcePath,
                     QStringLiteral("-ss"),
                     FormatSectionStart(input.start),
                     QStringLiteral("-t"),
                     FormatSectionDuration(input.duration)};
    // A quoted profile value stays one argument: -metadata "title=My clip" gives the two arguments
    // -metadata and title=My clip.
    args += SplitCommandLine(input.profileArgs);
    args += input.outputPath;
    return args;
}

QStringList SplitCommandLine(QStringView text)
{
    QStringList args;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        while (i < n && (text[i] == u' ' || text[i] == u'\t')) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        QString arg;
        // Quoting may open and close several times within one argument, so a"b c"d gives the
        // single argument ab cd.
        bool quoted = false;
        while (i < n) {
            const QChar c = text[i];
            if (!quoted && (c == u' ' || c == u'\t')) {
                break;
            }
            if (c == u'\\') {
                // A run of backslashes is read whole, because its meaning depends on what follows
                // it. Three before a quote give one backslash and a literal quote, while two
                // before a letter stay two.
                qsizetype slashes = 0;
                while (i < n && text[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && text[i] == u'"') {
                    arg += QString(slashes / 2, u'\\');
                    if (slashes % 2 == 1) {
                        arg += u'"';
                        ++i;
                    }
                    // An even count leaves the quote to the code below.
                } else {
                    arg += QString(slashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                // Inside quotes, a doubled quote is one literal quote and quoting stays on, so
                // "a""b" gives a"b.
                if (quoted && i + 1 < n && text[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // The argument is appended even when empty, so a lone pair of quotes still yields an
        // argument.
        args += arg;
    }
    return args;
}
