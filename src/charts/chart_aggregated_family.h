#pragma once

#include "charts/chart_aggregated_measure.h"

// Year-group chart of the "Family" averages of male and female students.
class ChartAggregatedFamily : public ChartAggregatedMeasure {
    Q_OBJECT
public:
    static constexpr const AggregatedMeasureRow& kRow = aggregatedMeasureRow("Family");

    explicit ChartAggregatedFamily(QWidget* parent = nullptr)
        : ChartAggregatedMeasure(kRow, parent) {}
};
