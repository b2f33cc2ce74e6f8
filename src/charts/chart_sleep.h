#pragma once

#include "charts/my_chart_measure.h"

// One student's answers on sleeping well at night (question "10") over time.
class MyChartSleep : public MyChartMeasure {
    Q_OBJECT
public:
    static constexpr MeasureChartRow kRow{"MyChartSleep", "10", "Sleep", "Sleep well at night"};

    explicit MyChartSleep(QString name, QWidget* parent = nullptr)
        : MyChartMeasure(kRow, std::move(name), parent) {}
};
