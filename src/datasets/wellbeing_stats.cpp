/*
 * Turns averaged records into counts per year group, sex and band, and writes those counts and the
 * low-band list as CSV. computeEmoStats makes one pass and keys its groups by the stored year
 * group text; yearGroupsInDisplayOrder later merges groups that share a title and sorts them.
 * statsCsv goes through that merged copy, while lowBeesCsv writes the list as it was collected.
 * Nothing is kept between calls, and a year group, sex or band that is not a text ends the whole
 * computation with an exception.
 */
#include "datasets/wellbeing_stats.h"

#include <algorithm>
#include <optional>

#include "csv/csv.h"
#include "datasets/data_by_name.h"
#include "record/record_values.h"
#include "record/student_name.h"
#include "record/value_text.h"
#include "record/year_group.h"

namespace emo_stats {

namespace {

// Also serves as a group key, so a record that stores the text "Unknown" lands in the same group
// as one with no value.
const QString kUnknown = QStringLiteral("Unknown");

// A text field of the record; "Unknown" when absent or null; any other kind fails.
QString textOrUnknown(const store::Value& record, const char* key) {
    const store::Value* v = record.find(key);
    if (record_values::isMissing(v)) return kUnknown;
    if (const std::string* text = v->ifText()) return QString::fromStdString(*text);
    throw store::Error(std::string("The \"") + key + "\" of an averaged record is not a text: " +
                       record_values::valueText(v).toStdString());
}

// Index into Bands. The match is exact, so "Low" with a capital, an empty text and "Unknown" all
// give -1, which the caller must check before indexing.
int bandIndex(const QString& band) {
    if (band == QLatin1String(beesBandText(BeesBand::Low))) return 0;
    if (band == QLatin1String(beesBandText(BeesBand::Moderate))) return 1;
    if (band == QLatin1String(beesBandText(BeesBand::High))) return 2;
    return -1;
}

// simplified() trims the ends and shrinks runs of whitespace inside a stored part to one space.
QString nameOf(const store::Value& record) {
    const auto part = [&record](const char* key) {
        return std::optional<QString>(record_values::valueText(record.find(key)));
    };
    return student_name::joined(part(averaged_keys::kFirstName), part(averaged_keys::kMiddleName),
                                part(averaged_keys::kLastName))
        .simplified();
}

}  // namespace

EmoStats computeEmoStats(const std::vector<store::Value>& records) {
    EmoStats stats;
    for (const store::Value& record : records) {
        record.asMap();  // throws when a value is not an averaged record
        const QString yearGroup = textOrUnknown(record, averaged_keys::kYearGroup);
        const QString sex = textOrUnknown(record, averaged_keys::kSex);
        const QString band = textOrUnknown(record, averaged_keys::kBeesCategory);

        auto it = std::find_if(stats.yearGroups.begin(), stats.yearGroups.end(),
                               [&](const YearGroupCounts& y) { return y.yearGroup == yearGroup; });
        if (it == stats.yearGroups.end()) {
            stats.yearGroups.push_back({yearGroup, {}, {}, {}, 0});
            // push_back may have moved the elements, so the iterator is taken again before it is
            // used.
            it = std::prev(stats.yearGroups.end());
        }
        // Counted before the band is looked at: a record without a known band still adds to the
        // students and to the dates below.
        ++it->students;
        for (const char* key :
             {averaged_keys::kResponseTimeFirst, averaged_keys::kResponseTimeLast}) {
            const store::Value* t = record.find(key);
            // A time that is missing or of another kind is skipped here, where a wrong kind in the
            // text fields throws.
            if (!t || t->kind() != store::Kind::DateTime) continue;
            const QDate day = valuetext::toQDateTime(t->asDateTime()).date();
            // Each time is tried against both ends, so a record holding just one of the two can
            // still set the first and the last day.
            if (!stats.firstResponse.isValid() || day < stats.firstResponse)
                stats.firstResponse = day;
            if (!stats.lastResponse.isValid() || day > stats.lastResponse) stats.lastResponse = day;
        }
        const int index = bandIndex(band);
        if (index < 0) continue;
        if (sex == QLatin1String("Male"))
            ++it->male[static_cast<std::size_t>(index)];
        else if (sex == QLatin1String("Female"))
            ++it->female[static_cast<std::size_t>(index)];
        else
            ++it->other[static_cast<std::size_t>(index)];
        // Every low-band student needs a follow-up, whatever is stored as the sex.
        if (index == 0) stats.lowBees.push_back({nameOf(record), yearGroup});
    }
    return stats;
}

std::vector<YearGroupCounts> yearGroupsInDisplayOrder(const EmoStats& stats) {
    std::vector<YearGroupCounts> years;
    for (const YearGroupCounts& y : stats.yearGroups) {
        // Groups shown under one title are one group on the screen: blank and absent are
        // both "No year group", "9" and "Year 9" both "Year 9".
        const QString title = year_group::title(y.yearGroup);
        auto into = std::find_if(years.begin(), years.end(), [&](const YearGroupCounts& e) {
            return year_group::title(e.yearGroup) == title;
        });
        // The first group met under a title keeps its own text and takes in the later ones: "9"
        // with males 1, 0, 2 followed by "Year 9" with 0, 3, 1 stays "9" with 1, 3, 3.
        if (into == years.end()) {
            years.push_back(y);
            continue;
        }
        for (std::size_t i = 0; i < y.male.size(); ++i) {
            into->male[i] += y.male[i];
            into->female[i] += y.female[i];
            into->other[i] += y.other[i];
        }
        into->students += y.students;
    }
    // Stable, so groups that compare as equal stay in the order they were first met.
    std::stable_sort(years.begin(), years.end(),
                     [](const YearGroupCounts& a, const YearGroupCounts& b) {
                         return year_group::compare(a.yearGroup, b.yearGroup) < 0;
                     });
    return years;
}

std::string statsCsv(const EmoStats& stats) {
    csv::Writer writer;
    writer.addRow({std::string("Year Group"), std::string("Sex"), std::string("Low"),
                   std::string("Mod"), std::string("High")});
    for (const YearGroupCounts& y : yearGroupsInDisplayOrder(stats)) {
        const std::string year = year_group::title(y.yearGroup).toStdString();
        // Three rows for each year group, also where all the counts are zero.
        for (const auto& [sex, bands] : {std::pair{"Male", y.male}, std::pair{"Female", y.female},
                                         std::pair{"Other or not stated", y.other}}) {
            writer.addRow({year, std::string(sex), std::int64_t{bands[0]}, std::int64_t{bands[1]},
                           std::int64_t{bands[2]}});
        }
    }
    return writer.take();
}

std::string lowBeesCsv(const EmoStats& stats) {
    csv::Writer writer;
    writer.addRow({std::string("Student Name"), std::string("Year Group")});
    for (const LowBeesStudent& s : stats.lowBees) {
        // The year group goes out as the record holds it, so "9" stays "9" here while statsCsv
        // prints its title.
        writer.addRow({s.name.toStdString(), s.yearGroup.toStdString()});
    }
    return writer.take();
}

}  // namespace emo_stats
