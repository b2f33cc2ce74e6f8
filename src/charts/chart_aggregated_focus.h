#pragma once

#include "charts/chart_aggregated_measure.h"

// Year-group chart of the "Focus" averages of male and female students.
class ChartAggregatedFocus : public ChartAggregatedMeasure {
    Q_OBJECT
public:
    static constexpr const AggregatedMeasureRow& kRow = aggregatedMeasureRow("Focus");

    explicit ChartAggregatedFocus(QWidget* parent = nullptr)
        : ChartAggregatedMeasure(kRow, parent) {}
};
