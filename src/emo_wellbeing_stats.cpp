#include "emo_wellbeing_stats.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "app_store.h"
#include "averaged_individual_data_chart_page_by_name.h"
#include "chart_support.h"
#include "file_exporter.h"
#include "my_data_page.h"
#include "ui/chart_view.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

namespace {

constexpr int kPieHeight = 180;
constexpr int kRowGap = 20;
constexpr int kMinStatsHeight = 260;  // one row of pies

// A one-line label that cuts its text with an ellipsis instead of growing.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr)
        : QLabel(parent), m_text(text) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setAccessibleName(text);
        setToolTip(text);
        QLabel::setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        QLabel::setText(fontMetrics().elidedText(m_text, Qt::ElideRight, event->size().width()));
    }

private:
    QString m_text;
};

// Draws only the thin divider under each entry; the entry's widget shows its content.
class DividerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.row() + 1 < index.model()->rowCount()) {
            painter->save();
            painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->restore();
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), 48));
        return s;
    }
};

}  // namespace

EmoWellbeingStats::EmoWellbeingStats(QWidget* parent)
    : ui::Page(QStringLiteral("Emotional Wellbeing Statistics"), parent) {
    loadData();
}

QDialog* EmoWellbeingStats::lowBeesDialog() const {
    return findChild<QDialog*>(QStringLiteral("lowBeesDialog"));
}

void EmoWellbeingStats::loadData() {
    setLoading(true);
    try {
        m_stats = emo_stats::computeEmoStats(dynamicBox(boxes::kAveragedDataName).values());
    } catch (const std::exception& e) {
        setError(QString::fromUtf8(e.what()));
        setLoading(false);
        return;
    }

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* showLow = ui::theme::makeButton(QStringLiteral("Show Students with Low BEES Scores"));
    showLow->setObjectName(QStringLiteral("showLowBees"));
    connect(showLow, &QPushButton::clicked, this, &EmoWellbeingStats::showLowBeesStudents);
    auto* exportStats = ui::theme::makeButton(QStringLiteral("Export to CSV"));
    exportStats->setObjectName(QStringLiteral("exportStats"));
    connect(exportStats, &QPushButton::clicked, this, &EmoWellbeingStats::exportDataToCsv);
    column->addWidget(showLow);
    column->addWidget(exportStats);
    column->addWidget(buildStats(), 1);
    // In a small window the whole body scrolls (the buttons' large type sets its width);
    // otherwise only the pies do, below buttons that stay in place.
    setBody(body, true);
    setLoading(false);
}

QWidget* EmoWellbeingStats::buildStats() {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("stats"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setMinimumHeight(kMinStatsHeight);
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(kRowGap);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const emo_stats::YearGroupCounts& y : m_stats.yearGroups) {
        const QString year = QStringLiteral("Year ") + y.yearGroup;
        grid->addWidget(buildPieChart(year + QStringLiteral(" Males"), y.male), row, 0,
                        Qt::AlignTop);
        grid->addWidget(buildPieChart(year + QStringLiteral(" Females"), y.female), row, 1,
                        Qt::AlignTop);
        ++row;
    }
    grid->setRowStretch(row, 1);
    area->setWidget(content);
    return area;
}

QWidget* EmoWellbeingStats::buildPieChart(const QString& title, const emo_stats::Bands& counts) {
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("pieTitle"));
    if (counts[0] + counts[1] + counts[2] == 0) {
        auto* cell = new QWidget;
        auto* layout = new QVBoxLayout(cell);
        layout->addWidget(titleLabel);
        auto* missing = new QLabel(QStringLiteral("Missing data"));
        layout->addWidget(missing);
        cell->setAccessibleName(title + QStringLiteral(": Missing data"));
        return cell;
    }
    QFrame* card = ui::theme::makeGroup();
    auto* layout = new QVBoxLayout(card);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    auto* pie = new ui::ChartView(emo_stats::pieChart(counts));
    pie->setFixedHeight(kPieHeight);
    pie->setAccessibleName(title);
    layout->addWidget(pie);
    return card;
}

void EmoWellbeingStats::showLowBeesStudents() {
    if (QDialog* open = lowBeesDialog()) {
        open->raise();
        return;
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("lowBeesDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Students with Low BEES Scores"));
    dialog->resize(720, 640);
    auto* layout = new QVBoxLayout(dialog);

    auto* heading = new QLabel(QStringLiteral("Students with Low BEES Scores"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(22);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto* sortRow = new QHBoxLayout;
    auto* sortLabel = new QLabel(QStringLiteral("Sort: "));
    QFont semiBold = sortLabel->font();
    semiBold.setWeight(QFont::DemiBold);
    sortLabel->setFont(semiBold);
    auto* selector = new QComboBox;
    selector->setObjectName(QStringLiteral("sortSelector"));
    selector->setAccessibleName(QStringLiteral("Sort"));
    selector->addItems(emo_stats::sortChoiceTexts());
    selector->setCurrentIndex(static_cast<int>(emo_stats::kInitialSort));
    sortLabel->setBuddy(selector);
    sortRow->addWidget(sortLabel);
    sortRow->addWidget(selector, 1);
    layout->addLayout(sortRow);

    auto* model = new QStandardItemModel(dialog);
    auto* list = new QListView;
    list->setObjectName(QStringLiteral("lowBeesList"));
    list->setAccessibleName(QStringLiteral("Students with low BEES scores"));
    list->setModel(model);
    list->setItemDelegate(new DividerDelegate(list));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    layout->addWidget(list, 1);

    const QPointer<EmoWellbeingStats> self(this);
    const auto openFor = [self, dialog](const QString& name, bool averaged) {
        dialog->close();
        if (!self) return;
        ui::Page* page = averaged
                             ? static_cast<ui::Page*>(new AveragedIndividualDataChartPageByName(name))
                             : static_cast<ui::Page*>(new MyDataPage(name));
        ui::openPage(self, page);
    };
    // Every rebuild shows a freshly sorted copy; the loaded list keeps its order.
    const auto rebuild = [this, model, list, openFor](int choice) {
        model->clear();
        const auto sorted = emo_stats::sortedLowBees(
            m_stats.lowBees, static_cast<emo_stats::LowBeesSort>(std::max(choice, 0)));
        for (const emo_stats::LowBeesStudent& student : sorted) {
            const QString text = emo_stats::lowBeesEntryText(student);
            auto* item = new QStandardItem(text);
            item->setData(text, Qt::AccessibleTextRole);
            item->setData(student.name.trimmed(), Qt::UserRole);
            model->appendRow(item);

            auto* entry = new QWidget;
            auto* row = new QHBoxLayout(entry);
            row->setContentsMargins(8, 0, 4, 0);
            row->addWidget(new ElidedLabel(text), 1);
            const QString name = student.name.trimmed();
            auto* averaged =
                ui::theme::makeButton(QStringLiteral("Averaged"), ui::theme::ButtonKind::Text);
            averaged->setAccessibleName(QStringLiteral("Averaged: ") + text);
            connect(averaged, &QPushButton::clicked, entry, [openFor, name] { openFor(name, true); });
            auto* monitoring =
                ui::theme::makeButton(QStringLiteral("Monitoring"), ui::theme::ButtonKind::Text);
            monitoring->setAccessibleName(QStringLiteral("Monitoring: ") + text);
            connect(monitoring, &QPushButton::clicked, entry,
                    [openFor, name] { openFor(name, false); });
            row->addWidget(averaged);
            row->addWidget(monitoring);
            list->setIndexWidget(item->index(), entry);
        }
    };
    connect(selector, &QComboBox::currentIndexChanged, dialog, rebuild);
    rebuild(selector->currentIndex());

    auto* exportLow = ui::theme::makeButton(QStringLiteral("Export to CSV"));
    exportLow->setObjectName(QStringLiteral("exportLowBees"));
    connect(exportLow, &QPushButton::clicked, this, &EmoWellbeingStats::exportLowBeesStudentsToCsv);
    layout->addWidget(exportLow);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = ui::theme::makeButton(QStringLiteral("Close"), ui::theme::ButtonKind::Text);
    close->setObjectName(QStringLiteral("closeLowBees"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    actions->addWidget(close);
    layout->addLayout(actions);

    dialog->setModal(true);
    dialog->open();
}

void EmoWellbeingStats::exportDataToCsv() {
    std::string text;
    try {
        text = emo_stats::statsCsv(m_stats);
    } catch (const std::exception& e) {
        showMessage(QStringLiteral("Export failed: ") + QString::fromUtf8(e.what()));
        return;
    }
    save(std::move(text), emo_stats::kStatsFileName,
         QStringLiteral("Exported emotional wellbeing stats."));
}

void EmoWellbeingStats::exportLowBeesStudentsToCsv() {
    std::string text;
    try {
        text = emo_stats::lowBeesCsv(m_stats);
    } catch (const std::exception& e) {
        showMessage(QStringLiteral("Export failed: ") + QString::fromUtf8(e.what()));
        return;
    }
    save(std::move(text), emo_stats::kLowBeesFileName,
         QStringLiteral("Exported low BEES student list."));
}

void EmoWellbeingStats::save(std::string text, const char* fileName, const QString& doneMessage) {
    const QPointer<EmoWellbeingStats> self(this);
    chart::runInBackground<std::optional<QString>>(
        this,
        [text = std::move(text), fileName]() -> std::optional<QString> {
            try {
                FileExporter::saveCsv(text, QString::fromLatin1(fileName));
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
            return std::nullopt;
        },
        [self, doneMessage](std::optional<QString> failure) {
            if (!self || !self->isInStack()) return;
            self->showMessage(failure ? QStringLiteral("Export failed: ") + *failure
                                      : doneMessage);
        });
}
