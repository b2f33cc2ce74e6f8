#pragma once
// Read-only table of the aggregated dataset (box aggregatedDataName): one plain entry per
// year group, in the order of the year-group keys (so "10" comes before "7").

#include "record_table_page.h"

class ShowAggregatedDataPageByName : public RecordTablePage {
    Q_OBJECT
public:
    explicit ShowAggregatedDataPageByName(QWidget* parent = nullptr);

    // Lines under each entry's "Year Group: " title.
    static constexpr int kLineCount = 27;

protected:
    ui::Card card(const store::Value& record) const override;

private:
    void loadAggregatedData();
};
