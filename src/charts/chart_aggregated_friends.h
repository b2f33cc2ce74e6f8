#pragma once

#include "charts/chart_aggregated_measure.h"

// Year-group chart of the "Friends" averages of male and female students.
class ChartAggregatedFriends : public ChartAggregatedMeasure {
    Q_OBJECT
public:
    static constexpr const AggregatedMeasureRow& kRow = aggregatedMeasureRow("Friends");

    explicit ChartAggregatedFriends(QWidget* parent = nullptr)
        : ChartAggregatedMeasure(kRow, parent) {}
};
