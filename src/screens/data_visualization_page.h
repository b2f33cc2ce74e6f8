#pragma once
// The visualisation hub: statistics, the year-group charts and the two student pickers.

#include "ui/page.h"

class DataVisualizationPage : public ui::Page {
    Q_OBJECT
public:
    explicit DataVisualizationPage(QWidget* parent = nullptr);
    // The picture at its foot (a resource path): start-up reads it ahead.
    static QString picturePath();
};
