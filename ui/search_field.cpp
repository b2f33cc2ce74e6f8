/*
 * A line edit that takes Escape in two stages, claiming it in event() before shortcuts run and
 * clearing the text in keyPressEvent(), and that passes Down on to the attached list.
 */
#include "ui/search_field.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace ui {

SearchField::SearchField(const QString& label, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(label);
    setAccessibleName(label);
    setClearButtonEnabled(true);
}

void SearchField::setResults(QAbstractItemView* results) { m_results = results; }

bool SearchField::event(QEvent* event) {
    // An accepted override keeps the page's Escape (back) from firing while text is typed.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !text().isEmpty()) {
        // Once accepted, the key arrives as an ordinary key press, so this condition must match
        // the one in keyPressEvent().
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void SearchField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        return;
    }
    // The guarded pointer turns null if the list is destroyed first.
    if (event->key() == Qt::Key_Down && m_results && m_results->model() &&
        m_results->model()->rowCount() > 0) {
        m_results->setFocus();
        // Starts at row 0 even if another entry was current before.
        m_results->setCurrentIndex(m_results->model()->index(0, 0));
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace ui
