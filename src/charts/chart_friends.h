#pragma once

#include "charts/my_chart_measure.h"

// One student's answers on getting along with friends (question "11") over time.
class MyChartFriends : public MyChartMeasure {
    Q_OBJECT
public:
    static constexpr const MeasureChartRow& kRow = measureChartRow("MyChartFriends");

    explicit MyChartFriends(StudentIdentity student, QWidget* parent = nullptr)
        : MyChartMeasure(kRow, std::move(student), parent) {}
};
