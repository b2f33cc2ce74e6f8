#pragma once

#include "charts/my_chart_measure.h"

// One student's answers on getting along with family (question "13") over time, the
// question every other Family figure reads.
class MyChartFamily : public MyChartMeasure {
    Q_OBJECT
public:
    static constexpr const MeasureChartRow& kRow = measureChartRow("MyChartFamily");

    explicit MyChartFamily(StudentIdentity student, QWidget* parent = nullptr)
        : MyChartMeasure(kRow, std::move(student), parent) {}
};
