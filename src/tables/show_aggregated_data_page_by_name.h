#pragma once
// Read-only table of the aggregated dataset (box aggregatedDataName): one row per year
// group, in year_group::compare order (7 before 10, "No year group" last). Averages show
// at most two decimals.

#include "tables/dataset_table_page.h"

class ShowAggregatedDataPageByName : public DatasetTablePage {
    Q_OBJECT
public:
    explicit ShowAggregatedDataPageByName(QWidget* parent = nullptr);

    // Year Group, a Total, Male and Female column per measure, then the three counts.
    static std::vector<TableColumn> columns();
};
