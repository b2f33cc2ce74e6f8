#pragma once

#include "charts/chart_aggregated_measure.h"

// Year-group chart of the "Enjoy_School" averages of male and female students.
class ChartAggregatedEnjoySchool : public ChartAggregatedMeasure {
    Q_OBJECT
public:
    static constexpr AggregatedMeasureRow kRow{"Enjoy_School", "Aggregated School Enjoyment Data",
                                               "Averaged School Enjoyment Score"};

    explicit ChartAggregatedEnjoySchool(QWidget* parent = nullptr)
        : ChartAggregatedMeasure(kRow, parent) {}
};
