#include "ui/button_grid.h"

#include <QEvent>
#include <QGridLayout>
#include <QPushButton>

namespace ui {

namespace {
constexpr int kSpacing = 16;
constexpr int kSectionGap = 12;  // on top of the spacing
constexpr int kMarginH = 16;
constexpr int kMarginV = 20;
constexpr int kPageMargin = 2 * 16;  // the column's side margins
}  // namespace

ButtonGrid::ButtonGrid(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Group"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(kMarginH, kMarginV, kMarginH, kMarginV);
    m_grid->setHorizontalSpacing(kSpacing);
    m_grid->setVerticalSpacing(kSpacing);
    m_sections.emplaceBack();
    if (parent) parent->installEventFilter(this);
}

QPushButton* ButtonGrid::addButton(const QString& text, theme::ButtonKind kind) {
    QPushButton* button = theme::makeButton(text, kind, this);
    m_sections.last().append(button);
    relayout(m_columns > 0 ? m_columns : 1);
    return button;
}

void ButtonGrid::addSectionBreak() {
    if (!m_sections.last().isEmpty()) m_sections.emplaceBack();
}

void ButtonGrid::fitWidth(int available) {
    // Each column as wide as its widest button: what two columns need.
    int widths[2] = {0, 0};
    for (const QList<QPushButton*>& section : std::as_const(m_sections))
        for (qsizetype i = 0; i < section.size(); ++i)
            widths[i % 2] = qMax(widths[i % 2], section[i]->sizeHint().width());
    const int twoColumns = widths[0] + widths[1] + kSpacing + 2 * kMarginH + 4;  // the border
    relayout(available >= twoColumns ? 2 : 1);
}

void ButtonGrid::relayout(int columns) {
    if (columns == m_columns && m_grid->count() > 0) {
        // Only buttons added since the last layout need a place.
        bool placed = true;
        for (const QList<QPushButton*>& section : std::as_const(m_sections))
            for (QPushButton* b : section) placed = placed && m_grid->indexOf(b) >= 0;
        if (placed) return;
    }
    m_columns = columns;
    while (m_grid->count() > 0) delete m_grid->takeAt(0);
    for (int r = 0; r < m_grid->rowCount(); ++r) m_grid->setRowMinimumHeight(r, 0);
    int row = 0;
    QList<QWidget*> order;
    for (qsizetype s = 0; s < m_sections.size(); ++s) {
        const QList<QPushButton*>& section = m_sections[s];
        if (section.isEmpty()) continue;
        if (s > 0 && row > 0) {
            m_grid->setRowMinimumHeight(row, kSectionGap);  // an empty row: the gap alone
            ++row;
        }
        for (qsizetype i = 0; i < section.size(); ++i) {
            m_grid->addWidget(section[i], row + static_cast<int>(i) / columns,
                              static_cast<int>(i) % columns);
            order << section[i];
        }
        row += static_cast<int>((section.size() + columns - 1) / columns);
    }
    for (int c = 0; c < 2; ++c) m_grid->setColumnStretch(c, 0);
    // Tab walks row by row, as the buttons read.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

bool ButtonGrid::event(QEvent* event) {
    // Follow the page's width from the moment the grid has a parent.
    if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->installEventFilter(this);
    return QFrame::event(event);
}

bool ButtonGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitWidth(parentWidget()->width() - kPageMargin);
    return QFrame::eventFilter(watched, event);
}

}  // namespace ui
