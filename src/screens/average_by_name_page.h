#pragma once
// The dataset hub: build, export and show the averaged and the aggregated datasets.
// The operations run on their own and report in message bars; this screen shows nothing
// while they run, and each press starts one more run.

#include "ui/page.h"

class AverageByNamePage : public ui::Page {
    Q_OBJECT
public:
    explicit AverageByNamePage(QWidget* parent = nullptr);
};
