#pragma once

#include "charts/chart_aggregated_measure.h"

// Year-group chart of the "Sleep" averages of male and female students.
class ChartAggregatedSleep : public ChartAggregatedMeasure {
    Q_OBJECT
public:
    static constexpr const AggregatedMeasureRow& kRow = aggregatedMeasureRow("Sleep");

    explicit ChartAggregatedSleep(QWidget* parent = nullptr)
        : ChartAggregatedMeasure(kRow, parent) {}
};
