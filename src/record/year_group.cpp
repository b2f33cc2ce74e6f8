/*
 * Orders and names year-group texts. compare() ranks each text as number, other text or missing,
 * and looks at the texts themselves only when the ranks tie. title() and compare() both rely on
 * isMissing() and withYearWord(), so a heading and its place in the order treat the "Year" word
 * alike.
 */
#include "record/year_group.h"

#include <optional>

#include "record/record_values.h"

namespace year_group {

bool isMissing(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() || t == QLatin1String("Unknown");
}

namespace {
// "Year 9" reads as 9, as "9" does: both are shown as "Year 9".
QString withoutYearWord(const QString& text) {
    const QString t = text.trimmed();
    const QString titled = withYearWord(t);
    // "Year 9" comes back from withYearWord() unchanged, so its first four characters are cut and
    // "9" remains; "9" comes back changed and stays. A bare "Year" has nothing to cut and ranks as
    // text.
    return titled == t && t.size() > 4 ? t.mid(4).trimmed() : t;
}
}  // namespace

int compare(const QString& a, const QString& b) {
    // Rank: 0 a number, 1 another text, 2 missing.
    const auto rank = [](const QString& t, std::optional<long long>& number) {
        if (isMissing(t)) return 2;
        number = record_values::parseWholeNumber(withoutYearWord(t));
        return number ? 0 : 1;
    };
    std::optional<long long> na;
    std::optional<long long> nb;
    const int ra = rank(a, na);
    const int rb = rank(b, nb);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 0 && *na != *nb) return *na < *nb ? -1 : 1;
    if (ra == 1) {
        if (const int c = QString::compare(a.trimmed(), b.trimmed(), Qt::CaseInsensitive); c != 0)
            return c;
    }
    return QString::compare(a, b, Qt::CaseSensitive);
}

QString title(const QString& text) {
    return isMissing(text) ? QStringLiteral("No year group") : withYearWord(text.trimmed());
}

QString withYearWord(const QString& text) {
    const QString t = text.trimmed();
    constexpr QLatin1StringView kWord("year");
    // A space, a digit or the end must follow, so "Yearling" does not count as having the word.
    const bool hasWord =
        t.startsWith(kWord, Qt::CaseInsensitive) &&
        (t.size() == kWord.size() || t.at(kWord.size()).isSpace() || t.at(kWord.size()).isDigit());
    return hasWord ? t : QStringLiteral("Year ") + text;
}

}  // namespace year_group
