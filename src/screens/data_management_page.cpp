#include "screens/data_management_page.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "datasets/app_reset.h"
#include "datasets/raw_data.h"
#include "operations/operation_indicator.h"
#include "operations/operation_runner.h"
#include "screens/average_by_name_page.h"
#include "screens/delete_before_date_dialog.h"
#include "screens/home_page.h"
#include "screens/import_history_page.h"
#include "tables/show_data_page.h"
#include "ui/button_grid.h"
#include "ui/column.h"
#include "ui/dialogs.h"
#include "ui/note_panel.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

namespace {
constexpr int kNotesMaxWidth = 760;
}  // namespace

DataManagementPage::DataManagementPage(QWidget* parent)
    : ui::Page(QStringLiteral("Data Management"), parent) {
    namespace col = ui::column;
    col::Column c = col::makeColumn();
    // An import's summary that is worth reading stays here, on this screen, until closed.
    auto* notes = new ui::NotePanel;
    notes->setMaximumWidth(kNotesMaxWidth);
    c.layout->addWidget(notes, 0, Qt::AlignHCenter);
    auto* group = new ui::ButtonGrid;
    c.layout->addWidget(group, 0, Qt::AlignHCenter);
    QPushButton* importButton = group->addButton(QStringLiteral("Import Raw Data"));
    QPushButton* showButton = group->addButton(QStringLiteral("Show Raw Data"));
    QPushButton* exportButton = group->addButton(QStringLiteral("Export Raw Data"));
    QPushButton* averageButton = group->addButton(QStringLiteral("Average (by Name)"));
    QPushButton* historyButton = group->addButton(QStringLiteral("Import History"));
    group->addSectionBreak();  // the destructive actions stand a little apart
    QPushButton* beforeButton = group->addButton(QStringLiteral("Delete Survey Data Before\u2026"),
                                                 ui::theme::ButtonKind::Danger);
    QPushButton* clearButton =
        group->addButton(QStringLiteral("Clear All Data"), ui::theme::ButtonKind::Danger);

    // In the title bar: always in sight, and showing it moves no control.
    addTitleBarWidget(new OperationIndicator);

    QToolButton* home = col::addHomeIcon(c.layout);
    col::addPicture(c.layout, picturePath());
    setBody(c.widget);

    connect(importButton, &QPushButton::clicked, this, [this] { importData(this); });
    connect(showButton, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new ShowDataPage); });
    connect(exportButton, &QPushButton::clicked, this, [this] { ::exportRawData(this); });
    connect(averageButton, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new AverageByNamePage); });
    connect(historyButton, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new ImportHistoryPage); });
    connect(beforeButton, &QPushButton::clicked, this, [this] { deleteSurveyDataBefore(this); });
    connect(clearButton, &QPushButton::clicked, this, [this] { clearAllData(); });
    connect(home, &QToolButton::clicked, this, [this] { returnHome(this); });
}

bool DataManagementPage::confirmClear() {
    ui::Confirmation question{QString::fromLatin1(kConfirmTitle), QString::fromUtf8(kConfirmText),
                              QStringLiteral("Yes, clear everything")};
    // Its own look from before the other confirmations: the text keeps its own lines, and
    // the default button is the focused one, which starts as "Cancel": Enter alone never
    // clears everything.
    question.defaultButton = ui::DefaultButton::Focused;
    question.wrapText = false;
    question.objectName = QStringLiteral("ClearAllDataDialog");
    return ui::dialogs().confirm(this, question);
}

void DataManagementPage::clearAllData() {
    QPointer<DataManagementPage> self(this);
    if (!confirmClear() || !self) return;
    showMessage(QStringLiteral("Clearing data\u2026"));
    // Ahead of every writer that waits, after the running one has stopped at its next batch.
    ops::runner().clearAll(this, &clearAllDataWriter);
}

QString DataManagementPage::picturePath() { return QStringLiteral(":/assets/images/import.png"); }
