/*
 * Shows what the operation runner is doing as a line of text and a bar. The widget keeps no copy
 * of the activity: each activityChanged signal makes refresh() read it whole and build the text
 * again. The constructor refreshes once itself, so that a screen opened in the middle of an
 * operation shows it at once.
 */
#include "operations/operation_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "operations/operation_runner.h"

namespace {

// The bar takes int values while the amounts are 64-bit, so progress is scaled to this fixed
// range.
constexpr int kBarSteps = 1000;

QString doingText(ops::Kind kind, const QString& detail) {
    switch (kind) {
        case ops::Kind::Import:
            return detail.isEmpty() ? QStringLiteral("Importing\u2026")
                                    : QStringLiteral("Importing\u2026 ") + detail;
        case ops::Kind::AveragedBuild:
            return QStringLiteral("Creating averaged data\u2026");
        case ops::Kind::Aggregation:
            return QStringLiteral("Creating aggregated data\u2026");
        case ops::Kind::Open:
            return QStringLiteral("Opening the stored data\u2026");
        case ops::Kind::Deletion:
            return detail.isEmpty() ? QStringLiteral("Deleting\u2026")
                                    : QStringLiteral("Deleting\u2026 ") + detail;
        case ops::Kind::Clear:
            break;
    }
    return QStringLiteral("Clearing data\u2026");
}

}  // namespace

OperationIndicator::OperationIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Activity"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("ActivityText"));
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("ActivityProgress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(160);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    connect(&ops::runner(), &ops::Runner::activityChanged, this, &OperationIndicator::refresh);
    refresh();
}

void OperationIndicator::refresh() {
    const ops::Activity a = ops::runner().activity();
    if (a.idle()) {
        hide();
        m_text->clear();
        return;
    }
    QStringList parts;
    std::optional<ops::Kind> shown = a.running;
    std::size_t waiting = a.waiting.size();
    if (!shown && waiting > 0) {
        // Between two writers nothing runs for a moment. The first in line is then named as if
        // running and leaves the count, so two waiting writers read as one named and "(1
        // waiting)".
        shown = a.waiting.front();  // about to start
        --waiting;
    }
    // The detail belongs to the running writer and would be wrong beside one that only waits.
    if (shown) parts << doingText(*shown, a.running ? a.detail : QString());
    if (waiting > 0) parts << QStringLiteral("(%L1 waiting)").arg(waiting);
    parts << a.reading;
    m_text->setText(parts.join(QStringLiteral("   ")));
    if (a.running && a.total > 0) {
        m_bar->setRange(0, kBarSteps);
        // Capping `done` at the total keeps the value within the range, and multiplying first
        // keeps the fraction: 3,000,000 of 12,000,000 gives 250, where dividing first would give
        // 0.
        m_bar->setValue(static_cast<int>(std::min<qint64>(a.done, a.total) * kBarSteps / a.total));
    } else {
        m_bar->setRange(0, 0);  // busy: the amount is not known
    }
    show();
}
