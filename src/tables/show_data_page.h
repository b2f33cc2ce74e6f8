#pragma once
// The raw data table: every imported survey row of surveyResponses as a card, in import
// order, drawn lazily so that hundreds of thousands of rows open at once. Read once when
// the screen opens.

#include "record/survey_response.h"
#include "tables/record_table_page.h"

class ShowDataPage : public RecordTablePage {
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

protected:
    ui::Card card(const store::Value& record) const override;
    // The list takes the focus, so that the keyboard scrolls it at once.
    void listShown(ui::CardList* list) override;
};
