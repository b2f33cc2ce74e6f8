#pragma once
// The menu of the year-group charts: BEES and the seven measures.

#include "ui/page.h"

class AggregatedDataPage : public ui::Page {
    Q_OBJECT
public:
    explicit AggregatedDataPage(QWidget* parent = nullptr);
};
