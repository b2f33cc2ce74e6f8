#pragma once
// The one progress indicator for what the operation runner does: a short text and a bar,
// determinate when the amount is known (an import: bytes read of the files' total).
// Hidden while nothing runs. Every screen that starts operations puts one in its title bar.

#include <QWidget>

class QLabel;
class QProgressBar;

class OperationIndicator : public QWidget {
    Q_OBJECT
public:
    explicit OperationIndicator(QWidget* parent = nullptr);

private:
    void refresh();

    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
};
