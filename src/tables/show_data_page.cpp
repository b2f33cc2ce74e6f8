/*
 * Shows the raw survey responses by turning the field table kSurveyFields into grid columns.
 * columns() sorts the fields into display order and gives each one a lambda for its text, made by
 * cellValue(), and some a second one for a sort number. The constructor hands these to the base
 * and starts the load with requireSurveyResponse() as its check. That check must stay in place,
 * because the lambdas use each value as a survey response without testing it again.
 */
#include "tables/show_data_page.h"

#include <algorithm>
#include <stdexcept>

#include "datasets/dataset_state.h"
#include "operations/app_store.h"
#include "record/record_values.h"
#include "record/survey_response.h"
#include "record/value_text.h"

namespace {

// A field's value as the table shows it: "N/A" for an absent one.
QString cellValue(const SurveyResponse& r, const SurveyFieldInfo& f) {
    switch (f.kind) {
        case FieldKind::Text:
            return r.textAt(f.field);
        case FieldKind::OptionalText:
            return r.optionalAt(f.field).value_or(QStringLiteral("N/A"));
        // This case and DateTime go by the kind alone and ignore f.field, so a second field of
        // either kind would show the same value as the first.
        case FieldKind::Integer: {
            const auto bees = r.beesScore();
            return bees ? QString::number(*bees) : QStringLiteral("N/A");
        }
        case FieldKind::DateTime:
            return QString::fromStdString(valuetext::isoDateTime(r.responseTime()));
    }
    return {};
}

// Every value of the raw box is a survey response; anything else is a damaged box.
void requireSurveyResponse(const store::Value& value) {
    // ifRecord() gives null for any other value, and the column lambdas would dereference that
    // null.
    if (!value.ifRecord<SurveyResponse>())
        throw std::runtime_error("surveyResponses holds a value that is not a survey response");
}

}  // namespace

std::vector<TableColumn> ShowDataPage::columns() {
    // The fields in the order the cards used to show them, the year group after the school.
    std::vector<const SurveyFieldInfo*> fields;
    // Bound by reference so that the pointers lead into kSurveyFields itself; the column lambdas
    // keep them after this function returns.
    for (const SurveyFieldInfo& f : kSurveyFields) fields.push_back(&f);
    const auto place = [](const SurveyFieldInfo* f) {
        return f->field == SurveyField::YearGroup ? 3.5 : static_cast<double>(f->cardLine);
    };
    std::stable_sort(fields.begin(), fields.end(),
                     [&](const auto* a, const auto* b) { return place(a) < place(b); });
    std::vector<TableColumn> out;
    for (const SurveyFieldInfo* f : fields) {
        TableColumn c;
        // A field without a card label is taken to be the year group.
        c.header = f->cardLabel ? QString::fromLatin1(f->cardLabel) : QStringLiteral("Year Group");
        c.text = [f](const store::Value& v) {
            return cellValue(*v.ifRecord<SurveyResponse>(), *f);
        };
        if (f->field == SurveyField::BeesScore) {
            // An absent score displays "N/A" but has no sort number, so it is not mistaken for a
            // score of 0.
            c.number = [](const store::Value& v) -> std::optional<double> {
                const auto bees = v.ifRecord<SurveyResponse>()->beesScore();
                return bees ? std::optional<double>(static_cast<double>(*bees)) : std::nullopt;
            };
        } else if (f->field == SurveyField::YearGroup || f->field == SurveyField::QuestionId) {
            // Year 7 before year 10, question 2 before question 10.
            c.number = [f](const store::Value& v) -> std::optional<double> {
                const auto n = record_values::parseWholeNumber(
                    v.ifRecord<SurveyResponse>()->optionalAt(f->field).value_or(QString()));
                return n ? std::optional<double>(static_cast<double>(*n)) : std::nullopt;
            };
        } else if (f->field == SurveyField::ResponseTime) {
            // A double holds whole numbers exactly up to 2^53, which in microseconds is about 285
            // years either side of the epoch.
            c.number = [](const store::Value& v) -> std::optional<double> {
                return static_cast<double>(
                    v.ifRecord<SurveyResponse>()->responseTime().microsSinceEpoch);
            };
        }
        out.push_back(std::move(c));
    }
    return out;
}

ShowDataPage::ShowDataPage(QWidget* parent)
    : RecordTablePage(QStringLiteral("Imported Data"), columns(), noSurveyDataText(), parent) {
    // The values are records and not maps, so the default check requireMap() would reject them.
    loadRecords(boxes::kSurveyResponses, surveyResponseType(), &requireSurveyResponse);
}
