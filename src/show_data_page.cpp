#include "show_data_page.h"

#include <stdexcept>

#include "app_store.h"
#include "dataset_state.h"
#include "survey_response.h"
#include "value_text.h"

namespace {

QString orNotAvailable(const std::optional<QString>& s) {
    return s ? *s : QStringLiteral("N/A");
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
    c.title = QStringLiteral("Question ID: ") + r.questionId;
    c.lines = {
        QStringLiteral("Answer: ") + r.answer,
        QStringLiteral("Response Time: ") +
            QString::fromStdString(valuetext::isoDateTime(r.responseTime)),
        QStringLiteral("School: ") + orNotAvailable(r.school),
        QStringLiteral("First Name: ") + orNotAvailable(r.firstName),
        QStringLiteral("Middle Name: ") + orNotAvailable(r.middleName),
        QStringLiteral("Last Name: ") + orNotAvailable(r.lastName),
        QStringLiteral("Sex: ") + orNotAvailable(r.sex),
        QStringLiteral("BEES Score: ") +
            (r.beesScore ? QString::number(*r.beesScore) : QStringLiteral("N/A")),
        QStringLiteral("Response Time Type: ") + r.responseTimeType,
    };
    return c;
}

ui::Card ShowDataPage::card(const store::Value& record) const {
    return cardFor(*record.ifRecord<SurveyResponse>());
}

void ShowDataPage::listShown(ui::CardList* list) {
    list->setObjectName(QStringLiteral("RawDataList"));
    list->setFocus();
}
