#pragma once

#include "charts/my_chart_measure.h"

// One student's answers on exercise (question "8") over time.
class MyChartExercise : public MyChartMeasure {
    Q_OBJECT
public:
    static constexpr const MeasureChartRow& kRow = measureChartRow("MyChartExercise");

    explicit MyChartExercise(StudentIdentity student, QWidget* parent = nullptr)
        : MyChartMeasure(kRow, std::move(student), parent) {}
};
