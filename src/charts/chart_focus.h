#pragma once

#include "charts/my_chart_measure.h"

// One student's answers on focus during class (question "9") over time.
class MyChartFocus : public MyChartMeasure {
    Q_OBJECT
public:
    static constexpr const MeasureChartRow& kRow = measureChartRow("MyChartFocus");

    explicit MyChartFocus(StudentIdentity student, QWidget* parent = nullptr)
        : MyChartMeasure(kRow, std::move(student), parent) {}
};
