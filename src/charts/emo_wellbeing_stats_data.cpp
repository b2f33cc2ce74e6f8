/*
 * Shapes band counts and the low-band student list into texts, sort orders, pie sections and a
 * tab-separated table. A pie runs from pieChart through pieSections, which takes its labels from
 * percentLabel and studentCount; the list runs through sortedLowBees, which compares by
 * yearGroupAsInt and surnameOf. Bands are matched by position alone: index 0 is low, 1 moderate
 * and 2 high, in the counts as in bandLooks.
 */
#include "charts/emo_wellbeing_stats_data.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <optional>

#include "charts/chart_support.h"
#include "datasets/data_by_name.h"
#include "record/record_values.h"
#include "record/student_name.h"
#include "record/year_group.h"

namespace emo_stats {

namespace {

// Gives -1, 0 or 1 like the surname comparison, so that the two can be chained. Year groups
// without a usable number count as 9999: they normally come last in ascending order and first in
// descending order.
int compareYear(const LowBeesStudent& a, const LowBeesStudent& b) {
    const long long x = yearGroupAsInt(a.yearGroup);
    const long long y = yearGroupAsInt(b.yearGroup);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// By UTF-16 code units of the lower-cased surnames, without locale rules.
int compareSurname(const LowBeesStudent& a, const LowBeesStudent& b) {
    return surnameOf(a.name).toLower().compare(surnameOf(b.name).toLower(), Qt::CaseSensitive);
}

}  // namespace

QString surnameOf(const QString& name) {
    // Outer blanks go and inner runs shrink to one space, so the last section is never empty for a
    // name that has text. "Mary Ann Smith" gives "Smith", and a single word is returned whole.
    const QString s = name.simplified();
    if (s.isEmpty()) return {};
    return s.section(u' ', -1);
}

QString displaySurnameFirst(const QString& name) {
    const QString s = name.simplified();
    const qsizetype lastSpace = s.lastIndexOf(u' ');
    if (lastSpace < 0) return s;
    // "Mary Ann Smith" becomes "Smith, Mary Ann"; a name of one word has returned above without a
    // comma.
    return s.mid(lastSpace + 1) + QStringLiteral(", ") + s.left(lastSpace);
}

// Reads the first run of ASCII digits and ignores the rest: "Year 10B" gives 10 and "7/8" gives 7.
// Text without digits, or with a number too large to hold, gives 9999.
long long yearGroupAsInt(const QString& yearGroup) {
    constexpr long long kNoYear = 9999;
    qsizetype start = 0;
    while (start < yearGroup.size() && !(yearGroup[start] >= u'0' && yearGroup[start] <= u'9')) {
        ++start;
    }
    qsizetype end = start;
    while (end < yearGroup.size() && yearGroup[end] >= u'0' && yearGroup[end] <= u'9') ++end;
    if (start == end) return kNoYear;
    // Only digits: the whole-number reading takes them all, unless they pass 64 bits.
    return record_values::parseWholeNumber(yearGroup.mid(start, end - start)).value_or(kNoYear);
}

QString lowBeesEntryText(const LowBeesStudent& student) {
    return displaySurnameFirst(student.name.trimmed()) + QStringLiteral(" (") +
           year_group::title(student.yearGroup) + u')';
}

QStringList sortChoiceTexts() {
    return {QStringLiteral("Year (ascending)"), QStringLiteral("Year (descending)"),
            QStringLiteral("Surname (A → Z)"), QStringLiteral("Surname (Z → A)"),
            QStringLiteral("Year then Surname")};
}

std::vector<LowBeesStudent> sortedLowBees(std::vector<LowBeesStudent> students, LowBeesSort sort) {
    const auto less = [sort](const LowBeesStudent& a, const LowBeesStudent& b) {
        switch (sort) {
            case LowBeesSort::YearAscending:
                return compareYear(a, b) < 0;
            case LowBeesSort::YearDescending:
                // The descending orders swap the arguments instead of negating the result: a
                // negated comparison would call two equal students less than each other, which
                // std::stable_sort does not allow.
                return compareYear(b, a) < 0;
            case LowBeesSort::SurnameAscending:
                return compareSurname(a, b) < 0;
            case LowBeesSort::SurnameDescending:
                return compareSurname(b, a) < 0;
            case LowBeesSort::YearThenSurname: {
                const int byYear = compareYear(a, b);
                return byYear != 0 ? byYear < 0 : compareSurname(a, b) < 0;
            }
        }
        return false;
    };
    // Stability keeps students that compare equal in their incoming order, in the descending sorts
    // too.
    std::stable_sort(students.begin(), students.end(), less);
    return students;
}

QString percentLabel(int count, int total) {
    // total must not be 0; pieSections returns before it gets here in that case. Each share is
    // rounded by itself, so the labels need not add up to 100: counts of 1, 1 and 1 give 33% three
    // times.
    const double share = static_cast<double>(count) / total * 100;
    return QString::number(std::lround(share)) + u'%';
}

const std::array<BandLook, 3>& bandLooks() {
    // Material red, yellow and green.
    static constexpr std::array<BandLook, 3> kBands{{
        {"Low", 0xFFF44336},
        {"Moderate", 0xFFFFEB3B},
        {"High", 0xFF4CAF50},
    }};
    return kBands;
}

QString studentCount(int count) {
    // The fixed locale groups digits the same way on every machine: 1234 gives "1,234 students".
    // Only exactly 1 takes the singular, so 0 gives "0 students".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count) +
           (count == 1 ? QStringLiteral(" student") : QStringLiteral(" students"));
}

QString bandCountsText(const Bands& counts) {
    QStringList parts;
    for (std::size_t i = 0; i < counts.size(); ++i)
        parts << QString::fromLatin1(bandLooks()[i].name) + u' ' + QString::number(counts[i]);
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::vector<ui::ChartPieSection> pieSections(const Bands& counts) {
    const auto& kBands = bandLooks();
    const int total = counts[0] + counts[1] + counts[2];
    std::vector<ui::ChartPieSection> sections;
    if (total == 0) return sections;
    for (std::size_t i = 0; i < kBands.size(); ++i) {
        if (counts[i] == 0) continue;  // a 0 % section is not drawn
        ui::ChartPieSection s;
        s.value = counts[i];
        s.color = QColor::fromRgba(kBands[i].color);
        s.title = percentLabel(counts[i], total);
        // Read out with the count: "Low (4 students): 33%".
        s.name = QString::fromLatin1(kBands[i].name) + QStringLiteral(" (") +
                 studentCount(counts[i]) + u')';
        s.titleStyle = ui::ChartTextStyle{Qt::black, 0, QFont::Bold};
        s.radius = 40;
        sections.push_back(s);
    }
    return sections;
}

ui::ChartDescription pieChart(const Bands& counts) {
    ui::ChartDescription d;
    d.kind = ui::ChartKind::Pie;
    d.pie.sections = pieSections(counts);
    d.pie.centerSpaceRadius = 40;
    d.pie.sectionsSpace = 0;
    d.showBorder = false;
    d.touchEnabled = false;
    return d;
}

QString bandTable(const EmoStats& stats) {
    QStringList lines{QStringLiteral("Year group\tSex\tLow\tModerate\tHigh")};
    for (const YearGroupCounts& y : yearGroupsInDisplayOrder(stats)) {
        // Each year group adds three rows, also when its counts are 0, so two year groups give the
        // header and six rows. The numbers follow the header's column order.
        for (const auto& [sex, bands] : {std::pair{"Male", y.male}, std::pair{"Female", y.female},
                                         std::pair{"Other or not stated", y.other}}) {
            lines << QStringList{year_group::title(y.yearGroup), QString::fromLatin1(sex),
                                 QString::number(bands[0]), QString::number(bands[1]),
                                 QString::number(bands[2])}
                         .join(u'\t');
        }
    }
    return lines.join(u'\n') + u'\n';
}

}  // namespace emo_stats
