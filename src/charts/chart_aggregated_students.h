#pragma once

#include "charts/chart_aggregated_measure.h"

// Year-group chart of the "Students" averages of male and female students.
class ChartAggregatedStudents : public ChartAggregatedMeasure {
    Q_OBJECT
public:
    static constexpr AggregatedMeasureRow kRow{"Students", "Aggregated Students Data",
                                               "Averaged Students Score"};

    explicit ChartAggregatedStudents(QWidget* parent = nullptr)
        : ChartAggregatedMeasure(kRow, parent) {}
};
