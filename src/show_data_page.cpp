#include "show_data_page.h"

#include <QLabel>
#include <QTimer>
#include <exception>

#include "app_store.h"
#include "box_reader.h"
#include "dataset_state.h"
#include "survey_response.h"
#include "value_text.h"

namespace {

QString orNotAvailable(const std::optional<QString>& s) {
    return s ? *s : QStringLiteral("N/A");
}

}  // namespace

ShowDataPage::ShowDataPage(QWidget* parent) : ui::Page(QStringLiteral("Imported Data"), parent) {
    loadData();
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

void ShowDataPage::loadData() {
    loadFromBox<std::vector<store::Value>>(
        this, boxes::kSurveyResponses, surveyResponseType(),
        [](const std::vector<store::Value>& rows) {
            for (const store::Value& v : rows) {
                if (!v.ifRecord<SurveyResponse>())
                    throw std::runtime_error(
                        "surveyResponses holds a value that is not a survey response");
            }
            return rows;  // shared records: a vector of pointers
        },
        [this](std::vector<store::Value> rows) { showRows(std::move(rows)); });
}

void ShowDataPage::showRows(std::vector<store::Value> rows) {
    m_rows = std::move(rows);
    if (m_rows.empty()) {
        auto* empty = new QLabel(noSurveyDataText());
        empty->setObjectName(QStringLiteral("EmptyText"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setMargin(24);
        setBody(empty, false);
    } else {
        m_list = new ui::CardList;
        m_list->setObjectName(QStringLiteral("RawDataList"));
        m_list->setSource(static_cast<int>(m_rows.size()), kLineCount, [this](int row) {
            return cardFor(*m_rows[static_cast<std::size_t>(row)].ifRecord<SurveyResponse>());
        });
        setBody(m_list, false);
        m_list->setFocus();
    }
    setLoading(false);
}
