#pragma once

#include "charts/my_chart_measure.h"

// One student's answers on the enjoyment of school (question "7") over time.
class MyChartEnjoySchool : public MyChartMeasure {
    Q_OBJECT
public:
    static constexpr const MeasureChartRow& kRow = measureChartRow("MyChartEnjoySchool");

    explicit MyChartEnjoySchool(StudentIdentity student, QWidget* parent = nullptr)
        : MyChartMeasure(kRow, std::move(student), parent) {}
};
