#pragma once

#include "charts/my_chart_measure.h"

// One student's answers on getting along with other students (question "12") over time.
class MyChartStudents : public MyChartMeasure {
    Q_OBJECT
public:
    static constexpr const MeasureChartRow& kRow = measureChartRow("MyChartStudents");

    explicit MyChartStudents(StudentIdentity student, QWidget* parent = nullptr)
        : MyChartMeasure(kRow, std::move(student), parent) {}
};
