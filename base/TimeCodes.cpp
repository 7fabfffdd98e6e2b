// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimeCodes.h"

#include <QDir>
#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

QString TwoDigits(qint64 value)
{
    // "00" format: at least two digits, a minus sign in front of them when negative.
    const QString digits = QString::number(value < 0 ? -value : value).rightJustified(2, u'0');
    return value < 0 ? u'-' + digits : digits;
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Maps 0-9, a-f and A-F to 0-15. Any other character gives -1, and ReadInteger then rejects the
// whole text.
int HexValue(QChar c)
{
    if (IsDigit(c)) {
        return c.unicode() - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c.unicode() - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c.unicode() - u'A' + 10;
    }
    return -1;
}

} // namespace

// Each field comes from integer division, which truncates toward zero, so every field keeps the
// sign of t. Example: 3725.9 becomes t = 3725, which gives hours 1, minutes (3725 - 3600) / 60 = 2
// and secs 5, so the result is "01:02:05".
QString FormatTime(double seconds)
{
    // Out-of-range values are held at the ends of the 64-bit range instead of being undefined.
    constexpr double limit = 9.0e18;
    qint64 t = 0;
    if (std::isfinite(seconds)) {
        t = static_cast<qint64>(std::trunc(std::clamp(seconds, -limit, limit)));
    }
    const qint64 hours = t / 3600;
    const qint64 minutes = (t - 3600 * hours) / 60;
    const qint64 secs = t - 3600 * hours - 60 * minutes;
    return TwoDigits(hours) + u':' + TwoDigits(minutes) + u':' + TwoDigits(secs);
}

std::optional<qint32> ReadInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    // The one-character prefixes are tested first. "0x" needs two characters, so a lone "0" still
    // falls through to the decimal path.
    if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with nothing after it, such as "-" or "$", ends here as nullopt.
    if (i >= text.size()) {
        return std::nullopt;
    }
    if (hex) {
        quint64 value = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            const int d = HexValue(text[i]);
            if (d < 0) {
                return std::nullopt;
            }
            // Leading zeros are not counted, so "$000000001" passes even though it has nine
            // digits.
            if (significant > 0 || d != 0) {
                ++significant;
            }
            // With at most eight significant hex digits, the value stays within 32 bits, and the
            // quint64 accumulator cannot overflow.
            if (significant > 8) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<quint64>(d);
        }
        // Example: "-$1" gives pattern 1, and 0u - 1u is 0xFFFFFFFF, which reads back as -1.
        const auto pattern = static_cast<qint32>(static_cast<quint32>(value));
        // Negating the 32-bit pattern wraps like the 32-bit reader it mirrors.
        return negative ? static_cast<qint32>(0u - static_cast<quint32>(pattern)) : pattern;
    }
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i].unicode() - u'0');
        // Reading stops one past the qint32 maximum, so the magnitude 2147483648 can still be
        // negated to the minimum. It also keeps long digit strings from overflowing qint64.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    // A positive 2147483648 passes the loop but is refused here.
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min()) {
        return std::nullopt;
    }
    return static_cast<qint32>(value);
}

std::optional<double> ReadDecimal(QStringView text, QChar decimalSeparator)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == u' ') {
        --end;
    }
    // Builds plain ASCII text with a "." for std::from_chars, which ignores the locale. A "+" sign
    // is dropped because from_chars does not accept it.
    std::string normal;
    qsizetype i = begin;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') {
            normal += '-';
        }
        ++i;
    }
    std::string intDigits;
    std::string fracDigits;
    bool separator = false;
    while (i < end && IsDigit(text[i])) {
        intDigits += char(text[i].unicode());
        ++i;
    }
    if (i < end && text[i] == decimalSeparator) {
        separator = true;
        ++i;
        while (i < end && IsDigit(text[i])) {
            fracDigits += char(text[i].unicode());
            ++i;
        }
    }
    if (intDigits.empty() && fracDigits.empty() && !separator) {
        return std::nullopt;
    }
    // An empty integer part becomes "0". With a "," separator, ",5" becomes "0.5" and a lone ","
    // becomes "0".
    normal += intDigits.empty() ? "0" : intDigits;
    // A separator with no digits after it adds nothing, so "5." reads as 5.
    if (!fracDigits.empty()) {
        normal += '.' + fracDigits;
    }
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        std::string exponent = "e";
        if (i < end && (text[i] == u'+' || text[i] == u'-')) {
            exponent += char(text[i].unicode());
            ++i;
        }
        const qsizetype digitsStart = i;
        while (i < end && IsDigit(text[i])) {
            exponent += char(text[i].unicode());
            ++i;
        }
        // An "e" with no digits after it, as in "1e" or "1e+", is refused.
        if (i == digitsStart) {
            return std::nullopt;
        }
        normal += exponent;
    }
    if (i != end) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // from_chars reports values outside the double range as an error, and these give nullopt.
    if (ec != std::errc() || ptr != normal.data() + normal.size()) {
        return std::nullopt;
    }
    return value;
}

double ParseTime(QStringView text, QChar decimalSeparator)
{
    // Only the first two colons split the text. In "1:2:3:4", the seconds text is "3:4", which
    // ReadDecimal refuses.
    const qsizetype first = text.indexOf(u':');
    if (first < 0) {
        return -1.0;
    }
    const QStringView rest = text.mid(first + 1);
    const qsizetype second = rest.indexOf(u':');
    if (second < 0) {
        return -1.0;
    }
    const auto hours = ReadInteger(text.left(first));
    if (!hours) {
        return -1.0;
    }
    const auto minutes = ReadInteger(rest.left(second));
    if (!minutes) {
        return -1.0;
    }
    const QStringView secondsText = rest.mid(second + 1);
    const auto seconds = ReadDecimal(secondsText, decimalSeparator);
    if (!seconds) {
        return -1.0;
    }
    // The number reader would take ".5"; a seconds field written so is refused on purpose.
    if (secondsText.startsWith(u'.')) {
        return -1.0;
    }
    // Multiplying in 64 bits keeps a large hours value from overflowing before the check. Example:
    // hours 600000 gives 2160000000, which is above 2147483647, so the result is -1. By contrast,
    // "1:30:2.5" gives 5400 + 2.5 = 5402.5.
    const qint64 whole = qint64(*hours) * 3600 + qint64(*minutes) * 60;
    if (whole > std::numeric_limits<qint32>::max() || whole < std::numeric_limits<qint32>::min()) {
        return -1.0;
    }
    return double(whole) + *seconds;
}

QString WithTrailingBackslash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(u'/')) {
        return path;
    }
    return path + u'/';
}

QString NameWithoutExt(const QString& name)
{
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".hidden" gives the empty text.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString FileNameOf(const QString& path)
{
    // lastIndexOf returns -1 when there is no "/", so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString FolderOf(const QString& path)
{
    // With no "/", -1 + 1 is 0, and left(0) is empty.
    return path.left(path.lastIndexOf(u'/') + 1);
}

QString NearestExistingFolder(const QString& path)
{
    if (path.trimmed().isEmpty()) {
        return QString();
    }
    // A relative text is resolved against the current folder and cleaned, so steps such as ".." do
    // not remain in the result.
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        // A path that is its own parent has no level left to climb, so the walk ends with the
        // empty text instead of looping.
        if (parent == folder) {
            return QString();
        }
        folder = parent;
    }
    return folder;
}

QString ExtensionOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // If neither character is found, both are -1, which gives the empty text. In "dir.v/file", the
    // dot stands before the slash, so there is no extension.
    return dot > slash ? path.mid(dot) : QString();
}

QString AsciiLower(QString text)
{
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return text;
}

bool HasSupportedExt(const QString& path, const QStringList& list)
{
    // Only the path's extension is lowered, and the match is case-sensitive. A list entry holding
    // an upper-case letter therefore never matches.
    return list.contains(AsciiLower(ExtensionOf(path)), Qt::CaseSensitive);
}

bool IsSourceValid(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QStringList DefaultSupportedExtensions()
{
    return {".avi", ".mpg", ".mpeg", ".mp4", ".wmv", ".mov", ".vob", ".asf"};
}
