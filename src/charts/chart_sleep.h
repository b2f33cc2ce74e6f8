#pragma once

#include "charts/my_chart_measure.h"

// One student's answers on sleeping well at night (question "10") over time.
class MyChartSleep : public MyChartMeasure {
    Q_OBJECT
public:
    static constexpr const MeasureChartRow& kRow = measureChartRow("MyChartSleep");

    explicit MyChartSleep(StudentIdentity student, QWidget* parent = nullptr)
        : MyChartMeasure(kRow, std::move(student), parent) {}
};
