#pragma once
// An empty screen carrying the title of a screen that is not built yet.

#include "ui/page.h"

class PlaceholderPage : public ui::Page {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};
