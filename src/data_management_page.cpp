/*
 * Builds the screen from which survey data is imported, shown, exported, averaged and cleared, and
 * shows running imports and exports in the title bar. The import and export callbacks keep two
 * counters, and updateActivity() turns these into the indicator's text and visibility. Callbacks
 * can come after the page is gone, so they hold a QPointer and test it before touching a member.
 * Clearing runs only after a confirmation dialog.
 */
#include "data_management_page.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_reset.h"
#include "average_by_name_page.h"
#include "home_page.h"
#include "raw_data.h"
#include "show_data_page.h"
#include "ui/column.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

DataManagementPage::DataManagementPage(QWidget* parent)
    : ui::Page(QStringLiteral("Data Management"), parent) {
    namespace col = ui::column;
    col::Column c = col::makeColumn();
    QVBoxLayout* group = col::addGroup(c.layout);
    QPushButton* importButton = col::addButton(group, QStringLiteral("Import Raw Data"));
    QPushButton* showButton = col::addButton(group, QStringLiteral("Show Raw Data"));
    QPushButton* exportButton = col::addButton(group, QStringLiteral("Export Raw Data"));
    QPushButton* averageButton = col::addButton(group, QStringLiteral("Average (by Name)"));
    group->addSpacing(12);  // the destructive action stands a little apart
    QPushButton* clearButton =
        col::addButton(group, QStringLiteral("Clear All Data"), ui::theme::ButtonKind::Danger);

    // The label and the bar sit in the layout of this one widget, so hiding or showing it switches
    // both together.
    m_activity = new QWidget;
    m_activity->setObjectName(QStringLiteral("Activity"));
    auto* activityLayout = new QHBoxLayout(m_activity);
    activityLayout->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("ActivityProgress"));
    m_progressBar->setRange(0, 0);  // indeterminate: the row count is not known ahead
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedWidth(160);
    m_activityText = new QLabel;
    m_activityText->setObjectName(QStringLiteral("ActivityText"));
    activityLayout->addWidget(m_activityText);
    activityLayout->addWidget(m_progressBar);
    // In the title bar: always in sight, and showing it moves no control.
    addTitleBarWidget(m_activity);
    // Matches the start state, with both counters at zero; updateActivity() shows it once
    // something runs.
    m_activity->hide();

    QToolButton* home = col::addHomeIcon(c.layout);
    col::addPicture(c.layout, QStringLiteral(":/assets/images/import.png"));
    setBody(c.widget);

    // The page is the context object of these connections, so Qt drops them when it is destroyed
    // and no lambda runs with a dangling pointer.
    connect(importButton, &QPushButton::clicked, this, [this] { importRawData(); });
    connect(showButton, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new ShowDataPage); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportRawData(); });
    connect(averageButton, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new AverageByNamePage); });
    connect(clearButton, &QPushButton::clicked, this, [this] { clearAllData(); });
    connect(home, &QToolButton::clicked, this, [this] { returnHome(this); });
}

void DataManagementPage::importRawData() {
    QPointer<DataManagementPage> self(this);
    // Copied into the callback, which is mutable so that it can remember between reports whether
    // this import has been counted.
    bool counted = false;
    ::importData(this, [self, counted](const ImportProgress& p) mutable {
        if (!self) return;
        // The first unfinished report counts the import and the finishing one takes it off again:
        // two progress reports and a finish move m_imports from 0 to 1, 1 and 0. An import that
        // finishes without earlier progress was never counted, so it must not lower the counter.
        if (!counted && !p.finished) {
            counted = true;
            ++self->m_imports;
        }
        if (p.finished) {
            if (counted) --self->m_imports;
        } else {
            // Shared by all imports of this page: the text shows the rows of whichever reported
            // last.
            self->m_importedRows = p.rowsStored;
        }
        self->updateActivity();
    });
}

void DataManagementPage::exportRawData() {
    QPointer<DataManagementPage> self(this);
    // Counted before the call, as the export reports only its end; a callback that came at once
    // would still bring the counter back to its old value. The global function needs its ::
    // because the member of the same name hides it.
    ++m_exports;
    updateActivity();
    ::exportRawData(this, [self] {
        if (!self) return;
        --self->m_exports;
        self->updateActivity();
    });
}

// Must follow every change of the counters or the row count, since nothing else refreshes the
// indicator. With an import and an export both running, the two texts stand side by side.
void DataManagementPage::updateActivity() {
    if (m_imports == 0 && m_exports == 0) {
        m_activity->hide();
        m_activityText->clear();
        return;
    }
    QStringList parts;
    if (m_imports > 0)
        parts << QStringLiteral("Importing\u2026 %L1 rows stored").arg(m_importedRows);
    if (m_exports > 0) parts << QStringLiteral("Exporting raw data\u2026");
    m_activityText->setText(parts.join(QStringLiteral("   ")));
    m_activity->show();
}

// Blocks in the dialog's own event loop until it closes. Only the "Yes" button accepts; Cancel and
// Escape reject, and the result is then false.
bool DataManagementPage::confirmClear() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ClearAllDataDialog"));
    dialog.setWindowTitle(QString::fromLatin1(kConfirmTitle));
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* title = new QLabel(QString::fromLatin1(kConfirmTitle));
    title->setObjectName(QStringLiteral("DialogTitle"));
    auto* text = new QLabel(QString::fromUtf8(kConfirmText));
    text->setObjectName(QStringLiteral("DialogText"));
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    layout->addWidget(text);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel =
        ui::theme::makeButton(QStringLiteral("Cancel"), ui::theme::ButtonKind::Text);
    QPushButton* yes = ui::theme::makeButton(QStringLiteral("Yes, clear everything"),
                                             ui::theme::ButtonKind::DialogDanger);
    actions->addWidget(cancel);
    actions->addWidget(yes);
    layout->addLayout(actions);
    // Enter presses the focused action, and the focus starts on "Cancel": Enter alone
    // never clears everything.
    cancel->setFocus();
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(yes, &QPushButton::clicked, &dialog, &QDialog::accept);
    return dialog.exec() == QDialog::Accepted;
}

void DataManagementPage::clearAllData() {
    QPointer<DataManagementPage> self(this);
    // The order matters: self is tested after the dialog, whose event loop lets other events run,
    // and before the page is used again.
    if (!confirmClear() || !self) return;
    showMessage(QStringLiteral("Clearing data\u2026"));
    // Runs to its end before the next line. An empty optional means success, otherwise it holds
    // the text to show after the prefix.
    const std::optional<QString> error = softClearStoreData();
    // Only while this screen is still shown.
    if (!self || !self->isInStack()) return;
    if (error)
        self->showMessage(QStringLiteral("Error clearing data: ") + *error);
    else
        self->showMessage(QStringLiteral("All data cleared."));
}
