#pragma once
// A hub's framed group of buttons laid out in two columns where the page is wide enough
// for two of its widest button side by side, one column otherwise: the large type and
// padding stay, and a hub fits a laptop's screen without scrolling. Buttons keep the order
// they were added in, row by row; a section break starts a new row after a larger gap.

#include <QFrame>
#include <QList>
#include <QString>

#include "ui/theme.h"

class QGridLayout;
class QPushButton;

namespace ui {

class ButtonGrid : public QFrame {
    Q_OBJECT
public:
    explicit ButtonGrid(QWidget* parent = nullptr);

    QPushButton* addButton(const QString& text, theme::ButtonKind kind = theme::ButtonKind::Raised);
    // The next button starts a new row, a little apart (the destructive actions).
    void addSectionBreak();
    // 1 or 2, after the last layout.
    int columns() const { return m_columns; }
    // Lays the buttons out for this width of the page (the parent does it on resize).
    void fitWidth(int available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout(int columns);
    QGridLayout* m_grid = nullptr;
    QList<QList<QPushButton*>> m_sections;
    int m_columns = 0;
};

}  // namespace ui
