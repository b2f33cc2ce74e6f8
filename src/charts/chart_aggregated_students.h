#pragma once

#include "charts/chart_aggregated_measure.h"

// Year-group chart of the "Students" averages of male and female students.
class ChartAggregatedStudents : public ChartAggregatedMeasure {
    Q_OBJECT
public:
    static constexpr const AggregatedMeasureRow& kRow = aggregatedMeasureRow("Students");

    explicit ChartAggregatedStudents(QWidget* parent = nullptr)
        : ChartAggregatedMeasure(kRow, parent) {}
};
