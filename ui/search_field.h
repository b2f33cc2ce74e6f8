#pragma once
// The search field over a list: its label is the placeholder and the accessible name, a
// button clears it. Escape clears what was typed; only an empty field lets Escape go back.
// Down moves into the list to its first entry, when the list has one.

#include <QLineEdit>
#include <QPointer>

class QAbstractItemView;

namespace ui {

class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(const QString& label, QWidget* parent = nullptr);

    // The list that Down moves into (not owned; it may be made after the field).
    void setResults(QAbstractItemView* results);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QAbstractItemView> m_results;
};

}  // namespace ui
