#pragma once
// The chart menu of one student: BEES and the seven measures over time. `name` is shown
// exactly as given and handed on unchanged to every chart.

#include "ui/page.h"

class MyDataPage : public ui::Page {
    Q_OBJECT
public:
    explicit MyDataPage(const QString& name, QWidget* parent = nullptr);
    const QString& name() const { return m_name; }

private:
    QString m_name;
};
