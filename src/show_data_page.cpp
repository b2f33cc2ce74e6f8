/*
 * Loads the stored survey rows and shows them as a list of cards, or a centred message when there
 * are none. The constructor starts loadData, whose rows end up in showRows; that keeps them in
 * m_rows, from which the list's callback builds a card by row number. kSurveyFields drives the
 * card: cardLine picks a field's place and cardLabel the text before the colon.
 */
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

// A field's value as the card shows it: "N/A" for an absent one.
QString cardValue(const SurveyResponse& r, const SurveyFieldInfo& f) {
    switch (f.kind) {
        case FieldKind::Text:
            return r.textAt(f.field);
        case FieldKind::OptionalText:
            return r.optionalAt(f.field).value_or(QStringLiteral("N/A"));
        case FieldKind::Integer: {
            const auto bees = r.beesScore();
            // Tests presence, not value: a score of 0 shows as "0".
            return bees ? QString::number(*bees) : QStringLiteral("N/A");
        }
        case FieldKind::DateTime:
            return QString::fromStdString(valuetext::isoDateTime(r.responseTime()));
    }
    return {};
}

}  // namespace

ShowDataPage::ShowDataPage(QWidget* parent) : ui::Page(QStringLiteral("Imported Data"), parent) {
    loadData();
}

ui::Card ShowDataPage::cardFor(const SurveyResponse& r) {
    ui::Card c;
    for (const SurveyFieldInfo& f : kSurveyFields) {
        // A negative cardLine keeps the field off the card.
        if (f.cardLine < 0) continue;
        const QString line = QString::fromLatin1(f.cardLabel) + QStringLiteral(": ") + cardValue(r, f);
        if (f.cardLine == 0) {
            c.title = line;
        } else {
            // Fields may come in any line order: if cardLine 3 comes first, the list grows to
            // three, index 2 is filled, and 0 and 1 stay empty until their fields come.
            if (c.lines.size() < f.cardLine) c.lines.resize(f.cardLine);
            c.lines[f.cardLine - 1] = line;
        }
    }
    return c;
}

void ShowDataPage::loadData() {
    loadFromBox<std::vector<store::Value>>(
        this, boxes::kSurveyResponses, surveyResponseType(),
        [](const std::vector<store::Value>& rows) {
            for (const store::Value& v : rows) {
                // One value of another type fails the whole load, so showRows can dereference
                // ifRecord without a check.
                if (!v.ifRecord<SurveyResponse>())
                    throw std::runtime_error(
                        "surveyResponses holds a value that is not a survey response");
            }
            return rows;  // shared records: a vector of pointers
        },
        [this](std::vector<store::Value> rows) { showRows(std::move(rows)); });
}

void ShowDataPage::showRows(std::vector<store::Value> rows) {
    // Stored before the list gets its source, because the row callback reads m_rows by index.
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
