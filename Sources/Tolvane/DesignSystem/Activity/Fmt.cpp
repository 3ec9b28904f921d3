/*
 * Formats numbers, times and backend strings as short interface text, without keeping state
 * between calls apart from the compiled patterns in clean(). Missing or unusable input gets a
 * defined result rather than an error: an empty string, "unknown" or the input itself. The
 * one-argument elapsed() reads the current time and passes it to the other.
 */
#include "Tolvane/DesignSystem/Activity/Fmt.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <charconv>
#include <cmath>
#include <vector>

namespace tolvane::Fmt {

std::string elapsed(std::optional<double> since, double now) {
    if (!since) return {};
    double x = now - *since;
    if (x < 0) x = 0;
    // Also catches NaN, which passes the comparison above. The bound is 2^63, from where the cast
    // below would be undefined.
    if (!std::isfinite(x) || x >= 9223372036854775808.0) return "unknown";
    const auto s = static_cast<std::int64_t>(x);
    const auto n = [](std::int64_t v) { return std::to_string(v); };
    if (s <= 59) return n(s) + "s";
    if (s <= 3599) return n(s / 60) + "m";
    // Days drop the remaining hours: 90000 s is "1d".
    if (s >= 86400) return n(s / 86400) + "d";
    // 7500 s gives h = 2 and m = 125 % 60 = 5, so "2h 5m"; 7200 s gives just "2h".
    const std::int64_t h = s / 3600, m = (s / 60) % 60;
    return m == 0 ? n(h) + "h" : n(h) + "h " + n(m) + "m";
}

std::string elapsed(std::optional<double> since) {
    return elapsed(since, static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

std::string tokens(std::int64_t count) {
    // Millions are used only when one decimal is exact: 1200000 is "1.2M", but 1250000 falls
    // through to "1250K".
    if (count >= 1'000'000 && count % 100'000 == 0) {
        if (count % 1'000'000 == 0) return std::to_string(count / 1'000'000) + "M";
        char buf[48];
        const auto r =
            std::to_chars(buf, buf + sizeof buf, static_cast<double>(count) / 1e6, std::chars_format::fixed, 1);
        return std::string(buf, r.ptr) + "M";
    }
    if (count < 1000) return std::to_string(count);
    // Thousands, halves away from zero, in whole numbers so no count loses precision.
    std::int64_t q = count / 1000;
    // 1499 stays "1K" and 1500 becomes "2K".
    if (count % 1000 >= 500) ++q;
    return std::to_string(q) + "K";
}

std::string clock(std::optional<double> time) {
    if (!time || !std::isfinite(*time) || std::fabs(*time) >= 253'402'300'800.0) return {};
    // floor() rounds times before 1970 down as well, where a plain cast would round them toward
    // zero.
    const auto ms = static_cast<qint64>(std::floor(*time * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm")).toStdString();
}

std::string humanize(std::string_view identifier) {
    const QString whole = QString::fromUtf8(identifier.data(), static_cast<qsizetype>(identifier.size()));
    const QStringList pieces = whole.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Text made only of dots has no pieces and is kept whole.
    QString text = pieces.isEmpty() ? whole : pieces.last();
    text.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    qsizetype start = 0, end = text.size();
    auto blank = [&](qsizetype i) { return text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'); };
    while (start < end && blank(start)) ++start;
    while (end > start && blank(end - 1)) --end;
    text = text.mid(start, end - start);
    // Nothing but separators, such as "--", comes back unchanged rather than blank.
    if (text.isEmpty()) return std::string(identifier);
    // The first character may be a surrogate pair.
    const qsizetype firstLength = text[0].isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return (text.left(firstLength).toUpper() + text.mid(firstLength)).toStdString();
}

std::string clean(std::string_view message) {
    struct Rule {
        QRegularExpression pattern;
        QString replacement;
    };
    constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;
    // Compiled once and applied in this order, each rule to the result of the one before. The word
    // boundaries leave "NoneType" alone, and "(3, 11)" becomes "3.11".
    static const std::vector<Rule> rules = {
        {QRegularExpression(QStringLiteral("\\bTrue\\b"), unicode), QStringLiteral("yes")},
        {QRegularExpression(QStringLiteral("\\bFalse\\b"), unicode), QStringLiteral("no")},
        {QRegularExpression(QStringLiteral("\\bNone\\b"), unicode), QStringLiteral("\u2014")},
        {QRegularExpression(QStringLiteral("\\((\\d+), (\\d+)\\)"), unicode), QStringLiteral("\\1.\\2")},
    };
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    for (const Rule& rule : rules) text.replace(rule.pattern, rule.replacement);
    return text.toStdString();
}

}  // namespace tolvane::Fmt
