#pragma once

#include "charts/chart_aggregated_measure.h"

// Year-group chart of the "Exercise" averages of male and female students.
class ChartAggregatedExercise : public ChartAggregatedMeasure {
    Q_OBJECT
public:
    static constexpr const AggregatedMeasureRow& kRow = aggregatedMeasureRow("Exercise");

    explicit ChartAggregatedExercise(QWidget* parent = nullptr)
        : ChartAggregatedMeasure(kRow, parent) {}
};
