/*
 * Describes the averaged dataset to the shared dataset page as a list of columns, each with a
 * header, a text for display and, where it needs one, a number for sorting. Most columns are plain
 * key lookups made through column(); the name and the percentages build their text with lambdas.
 * The text helpers here settle what a cell shows when a record lacks the value.
 */
#include "tables/show_averaged_data_page_by_name.h"

#include "datasets/data_by_name.h"
#include "record/value_text.h"

namespace {

// Absent values are shown in two ways, and columns() picks one for each column: "null" here or
// "N/A" below.
const QString kNull = QStringLiteral("null");
const QString kNotAvailable = QStringLiteral("N/A");

// The value's standard text form, or `missing` when it is absent or null.
QString text(const store::Value& record, const char* key, const QString& missing) {
    return valuetext::valueTextOr(record.find(key), missing);
}

// Two decimals and a percent sign (33.33%, 0.00%).
QString percentage(const store::Value& record, const char* key) {
    const store::Value* v = record.find(key);
    if (v != nullptr) {
        // The stored number already is a percentage and is not multiplied: 33.333 gives "33.33%",
        // and the integer 50 gives "50.00%" through the branch below.
        if (const double* d = v->ifDouble()) return QString::number(*d, 'f', 2) + u'%';
        if (const std::int64_t* i = v->ifInteger()) {
            return QString::number(static_cast<double>(*i), 'f', 2) + u'%';
        }
    }
    // Reached by an absent value, which shows "null", and by one that is neither a double nor an
    // integer, which shows its text form without a percent sign.
    return valuetext::valueTextOr(v, kNull);
}

TableColumn column(const char* header, const char* key, const QString& missing, KeyCell cell) {
    return keyColumn(QString::fromUtf8(header), key, missing, cell);
}

}  // namespace

std::vector<TableColumn> ShowAveragedDataPageByName::columns() {
    namespace k = averaged_keys;
    std::vector<TableColumn> out;
    TableColumn name;
    name.header = QStringLiteral("Name");
    // Given names first, as the pickers show them (no doubled space without a middle name).
    name.text = [](const store::Value& r) {
        // Without a middle name the two separators meet, as in "First  Last"; simplified() reduces
        // them to one space and also trims the ends. A missing first or last name shows as "null".
        return (text(r, k::kFirstName, kNull) + u' ' + text(r, k::kMiddleName, QString()) + u' ' +
                text(r, k::kLastName, kNull))
            .simplified();
    };
    out.push_back(std::move(name));
    out.push_back(column("School", k::kSchool, kNotAvailable, KeyCell::Text));
    out.push_back(column("Year Group", k::kYearGroup, kNotAvailable, KeyCell::Number));
    out.push_back(column("Sex", k::kSex, kNotAvailable, KeyCell::Text));
    out.push_back(column("Response Time First", k::kResponseTimeFirst, kNull, KeyCell::Text));
    out.push_back(column("Response Time Last", k::kResponseTimeLast, kNull, KeyCell::Text));
    out.push_back(column("Response Time Type", k::kResponseTimeType, kNull, KeyCell::Text));
    out.push_back(column("Number of Responses", k::kNumberOfResponses, kNull, KeyCell::Number));
    out.push_back(column("BEES", "BEES", kNotAvailable, KeyCell::ShortNumber));
    out.push_back(column("BEES Category", k::kBeesCategory, kNull, KeyCell::Text));
    const struct {
        const char* count;
        const char* countKey;
        const char* share;
        const char* shareKey;
    } bands[] = {
        {"Number of Low BEES", k::kNumLow, "Percentage of Low BEES", k::kPropLow},
        {"Number of Moderate BEES", k::kNumMod, "Percentage of Moderate BEES", k::kPropMod},
        {"Number of High BEES", k::kNumHigh, "Percentage of High BEES", k::kPropHigh},
    };
    for (const auto& band : bands) {
        out.push_back(column(band.count, band.countKey, kNull, KeyCell::Number));
        TableColumn share;
        share.header = QString::fromUtf8(band.share);
        // The key pointer is copied into the lambda, because the bands array and the loop variable
        // are gone by the time the table asks for a cell.
        share.text = [key = band.shareKey](const store::Value& r) { return percentage(r, key); };
        // Sorting uses the stored value, since as text "10.00%" would come before "9.00%".
        share.number = [key = band.shareKey](const store::Value& r) {
            return sortNumber(r.find(key));
        };
        out.push_back(std::move(share));
    }
    for (const Measure& m : kMeasures) {
        // The string_view makes this a comparison of characters, not of pointers. Without the
        // skip, the BEES average would appear twice.
        if (std::string_view(m.questionId) == kBeesQuestionId) continue;  // shown above
        out.push_back(column(m.averagedKey, m.averagedKey, kNotAvailable, KeyCell::ShortNumber));
    }
    return out;
}

// No order is passed, unlike on the aggregated page, so the rows stay in key order.
ShowAveragedDataPageByName::ShowAveragedDataPageByName(QWidget* parent)
    : DatasetTablePage(averagedDataset(),
                       {.title = QStringLiteral("Averaged Data"),
                        .columns = columns(),
                        .reopen = [] { return new ShowAveragedDataPageByName; }},
                       parent) {}
