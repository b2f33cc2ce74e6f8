#include "tables/show_data_page.h"

#include <stdexcept>

#include "datasets/dataset_state.h"
#include "operations/app_store.h"
#include "record/survey_response.h"
#include "record/value_text.h"

namespace {

// A field's value as the card shows it: "N/A" for an absent one.
QString cardValue(const SurveyResponse& r, const SurveyFieldInfo& f) {
    switch (f.kind) {
        case FieldKind::Text:
            return r.textAt(f.field);
        case FieldKind::OptionalText:
            return r.optionalAt(f.field).value_or(QStringLiteral("N/A"));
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
    if (!value.ifRecord<SurveyResponse>())
        throw std::runtime_error("surveyResponses holds a value that is not a survey response");
}

}  // namespace

ShowDataPage::ShowDataPage(QWidget* parent)
    : RecordTablePage(QStringLiteral("Imported Data"), ui::CardList::Style::Card, kLineCount,
                      noSurveyDataText(), parent) {
    loadRecords(boxes::kSurveyResponses, surveyResponseType(), &requireSurveyResponse);
}

ui::Card ShowDataPage::cardFor(const SurveyResponse& r) {
    ui::Card c;
    for (const SurveyFieldInfo& f : kSurveyFields) {
        if (f.cardLine < 0) continue;
        const QString line =
            QString::fromLatin1(f.cardLabel) + QStringLiteral(": ") + cardValue(r, f);
        if (f.cardLine == 0) {
            c.title = line;
        } else {
            if (c.lines.size() < f.cardLine) c.lines.resize(f.cardLine);
            c.lines[f.cardLine - 1] = line;
        }
    }
    return c;
}

ui::Card ShowDataPage::card(const store::Value& record) const {
    return cardFor(*record.ifRecord<SurveyResponse>());
}

void ShowDataPage::listShown(ui::CardList* list) {
    list->setObjectName(QStringLiteral("RawDataList"));
    list->setFocus();
}
