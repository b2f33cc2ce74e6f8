#pragma once
// The raw data table: every imported survey row of surveyResponses as a card, in import
// order, drawn lazily so that hundreds of thousands of rows open at once. Read once when
// the screen opens.

#include <vector>

#include "store/value.h"
#include "survey_response.h"
#include "ui/card_list.h"
#include "ui/page.h"

class ShowDataPage : public ui::Page {
    Q_OBJECT
public:
    explicit ShowDataPage(QWidget* parent = nullptr);

    // The lines of one row's card: the title "Question ID: ..." and nine lines.
    static ui::Card cardFor(const struct SurveyResponse& r);
    static constexpr int kLineCount = [] {
        int n = 0;
        for (const SurveyFieldInfo& f : kSurveyFields) n = f.cardLine > n ? f.cardLine : n;
        return n;
    }();

    // The list of cards; null until the rows are loaded (and when there are none).
    ui::CardList* list() const { return m_list; }

private:
    void loadData();
    void showRows(std::vector<store::Value> rows);

    std::vector<store::Value> m_rows;  // the box's values in key order (shared records)
    ui::CardList* m_list = nullptr;
};
