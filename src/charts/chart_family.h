#pragma once

#include "charts/my_chart_measure.h"

// One student's answers on getting along with family (question "14") over time; the
// averaged dataset takes its Family measure from question "13" instead.
class MyChartFamily : public MyChartMeasure {
    Q_OBJECT
public:
    static constexpr const MeasureChartRow& kRow = measureChartRow("MyChartFamily");

    explicit MyChartFamily(StudentIdentity student, QWidget* parent = nullptr)
        : MyChartMeasure(kRow, std::move(student), parent) {}
};
