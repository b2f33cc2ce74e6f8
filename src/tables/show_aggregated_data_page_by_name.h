#pragma once
// Read-only table of the aggregated dataset (box aggregatedDataName): one plain entry per
// year group, in year_group::compare order (7 before 10, "No year group" last). Averages
// show at most two decimals.

#include "tables/record_table_page.h"

class ShowAggregatedDataPageByName : public RecordTablePage {
    Q_OBJECT
public:
    explicit ShowAggregatedDataPageByName(QWidget* parent = nullptr);

    // Lines under each entry's "Year Group: " title.
    static constexpr int kLineCount = 27;

protected:
    void orderRecords(std::vector<store::Value>& records) const override;
    ui::Card card(const store::Value& record) const override;

private:
    void loadAggregatedData();
};
