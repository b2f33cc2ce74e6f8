#pragma once
// The home screen: "Data Management" and "Data Visualization" over the main picture.

#include "ui/page.h"

class HomePage : public ui::Page {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);
};

// Return home: a new HomePage replaces every screen on the stack that holds `from`.
void returnHome(QWidget* from);
