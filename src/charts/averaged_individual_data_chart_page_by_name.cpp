/*
 * Shows one student's averaged record, found by name, as a BEES chart above a chart of the other
 * measures. The constructor starts the load; findRecord picks the record, measureValues and
 * extractBeesAvg reduce it to two members, and buildCharts draws from those, so they must be set
 * first. A second read, over the raw survey rows, then fills a label that buildCharts created, in
 * case several students share the name. Until the charts exist their pointers are null, which the
 * resize code has to allow for.
 */
#include "charts/averaged_individual_data_chart_page_by_name.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "charts/chart_actions.h"
#include "charts/chart_support.h"
#include "datasets/data_by_name.h"
#include "datasets/student_rows.h"
#include "operations/app_store.h"
#include "operations/box_reader.h"
#include "operations/operation_runner.h"
#include "record/record_values.h"
#include "record/student_name.h"
#include "screens/dataset_stale_bar.h"
#include "screens/my_data_page.h"
#include "ui/chart_view.h"
#include "ui/page_stack.h"

namespace {

// Just above kMissingBees (-9), so a student without an average still gets a visible sliver of a
// bar.
constexpr double kBeesStubTop = -8.9;
constexpr double kMeasureStub = 0.1;
constexpr double kBeesChartShare = 0.38;  // of the window height
// Below these the axis labels (19 on the BEES axis) would run into each other; a smaller
// window scrolls instead.
constexpr int kMinBeesChartHeight = 300;
constexpr int kMinMeasuresChartHeight = 300;

ui::ChartRod seriesRod(double fromY, double toY, double width) {
    ui::ChartRod rod;
    rod.fromY = fromY;
    rod.toY = toY;
    rod.color = QColor::fromRgba(chart::kSeriesColor);
    rod.width = width;
    rod.radius = 10;
    rod.corners = ui::ChartRodCorners::All;
    return rod;
}

QString beesText(double beesAvg) {
    // The comparison is false for NaN as well, so that also reads "Missing".
    return beesAvg > AveragedIndividualDataChartPageByName::kMissingBees
               ? record_values::twoDecimals(beesAvg)
               : QStringLiteral("Missing");
}

}  // namespace

const std::vector<const char*>& AveragedIndividualDataChartPageByName::measureKeys() {
    // The catalogue's measures after BEES, in catalogue order.
    static const std::vector<const char*> keys = [] {
        std::vector<const char*> k;
        // Starts at 1 because entry 0 of the catalogue is BEES, which has a chart and an axis of
        // its own.
        for (std::size_t i = 1; i < kMeasures.size(); ++i) k.push_back(kMeasures[i].averagedKey);
        return k;
    }();
    return keys;
}

const std::vector<const char*>& AveragedIndividualDataChartPageByName::beesCandidateKeys() {
    // The catalogue's own key comes first, so the other spellings matter just for records that
    // lack it.
    static const std::vector<const char*> keys{kMeasures[0].averagedKey, "BEES Score",
                                               "BEES Average",           "Average BEES",
                                               "Emotional Wellbeing",    "Wellbeing"};
    return keys;
}

AveragedIndividualDataChartPageByName::AveragedIndividualDataChartPageByName(const QString& name,
                                                                             QWidget* parent)
    : ui::Page(QStringLiteral("Averaged Individual Data (by Name)"), parent), m_name(name) {
    // The factory makes a fresh page for the same student. It captures the name by value, so it
    // does not depend on this page.
    DatasetStaleBar::addTo(this, Dataset::Averaged,
                           [name] { return new AveragedIndividualDataChartPageByName(name); });
    // Whose averages they are, in the title bar as on a saved picture.
    if (!m_name.simplified().isEmpty())
        setTitle(QStringLiteral("Averaged Individual Data (by Name) \u2014 ") +
                 m_name.simplified());
    loadAveragedData();
}

QString AveragedIndividualDataChartPageByName::buildRecordFullName(const store::Value& record) {
    const auto part = [&record](const char* key) {
        return std::optional<QString>(record_values::valueText(record.find(key)));
    };
    return student_name::joined(part(averaged_keys::kFirstName), part(averaged_keys::kMiddleName),
                                part(averaged_keys::kLastName))
        .simplified();
}

store::Value AveragedIndividualDataChartPageByName::findRecord(
    const std::vector<store::Value>& values, const QString& name) {
    // The matcher is built once from the wanted name and then compared with each record's joined
    // name.
    const student_name::Matcher sameStudent(name);
    for (const store::Value& value : values) {
        // Entries that are not maps have no name fields and are passed over, so one odd entry does
        // not stop the search.
        if (value.ifMap() == nullptr) continue;
        // The first match wins, even if later records match too.
        if (sameStudent.matchesName(buildRecordFullName(value))) return value;
    }
    throw store::Error("Bad state: No element");
}

std::vector<double> AveragedIndividualDataChartPageByName::measureValues(
    const store::Value& record) {
    std::vector<double> values;
    // One value is added per key, also when the record lacks it, so values[i] belongs to
    // measureKeys()[i]. measuresChart names its bars by that position.
    for (const char* key : measureKeys()) {
        values.push_back(record_values::readDouble(record.find(key), 0));
    }
    return values;
}

double AveragedIndividualDataChartPageByName::extractBeesAvg(const store::Value& record) {
    for (const char* key : beesCandidateKeys()) {
        // Holding the key is what counts, not a readable value. A record with an unreadable "BEES
        // Score" and a number under "Wellbeing" gives -9, because the search ends at the first key
        // present.
        if (const store::Value* v = record.find(key)) {
            return record_values::readDouble(v, kMissingBees);
        }
    }
    // No BEES key at all: the student has no average. (Showing another measure here would
    // put a number on the BEES axis that is not a BEES score.)
    return kMissingBees;
}

ui::ChartDescription AveragedIndividualDataChartPageByName::beesChart(const QString& name,
                                                                      double beesAvg) {
    ui::ChartDescription d = chart::baseDescription(ui::ChartKind::Bar);
    d.minY = chart::kBeesMin;
    d.maxY = chart::kBeesMax;
    ui::ChartBarGroup group;
    group.x = 0;
    // The bar grows from the bottom of the axis and not from 0, so a negative average such as -2
    // still rises from the lower edge. A missing or NaN average ends at the stub top instead.
    group.rods = {seriesRod(chart::kBeesMin, beesAvg > kMissingBees ? beesAvg : kBeesStubTop, 40)};
    group.rods[0].tooltip = QStringLiteral("BEES\n") + beesText(beesAvg);
    d.bars.groups = {group};
    d.left = chart::beesAxis(QStringLiteral("BEES Score"));
    // The single tick sits at 0, the x of the only group, which puts the name under the bar.
    d.bottom.ticks = {{0, name}};
    d.horizontalLines = {chart::followUpThresholdLine()};
    return d;
}

ui::ChartDescription AveragedIndividualDataChartPageByName::measuresChart(
    const std::vector<double>& values) {
    ui::ChartDescription d = chart::baseDescription(ui::ChartKind::Bar);
    d.minY = 0;
    d.maxY = 3;
    std::vector<ui::ChartTick> keys;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Past the known keys a value has no name.
        const QString key =
            i < measureKeys().size() ? QString::fromUtf8(measureKeys()[i]) : QString();
        ui::ChartBarGroup group;
        group.x = static_cast<double>(i);
        // An average of 0 is drawn up to 0.1 to stay visible, while the tooltip below is made from
        // the unchanged value. A missing measure arrives here as 0 and takes the same stub.
        group.rods = {seriesRod(0, values[i] == 0 ? kMeasureStub : values[i], 26)};
        group.rods[0].tooltip = key + u'\n' + record_values::twoDecimals(values[i]);
        d.bars.groups.push_back(group);
        keys.push_back({group.x, key});
    }
    d.left = chart::answerScaleAxis(QStringLiteral("Averaged Score"));
    d.bottom = chart::rotatedBottomAxis(std::move(keys));
    return d;
}

void AveragedIndividualDataChartPageByName::loadAveragedData() {
    loadFromBox<store::Value>(
        this, boxes::kAveragedDataName, std::nullopt,
        [name = m_name](const std::vector<store::Value>& values) {
            return findRecord(values, name);
        },
        [this](store::Value record) {
            loadOrShowError([&] {
                // Both members are filled before buildCharts, which reads them. An exception
                // thrown in this block is left to loadOrShowError.
                m_values = measureValues(record);
                m_beesAvg = extractBeesAvg(record);
                setBody(buildCharts(), true);
                setLoading(false);
            });
            // Has to follow the block above, since the notice goes into the label that buildCharts
            // creates.
            findNamesakes();
        });
}

void AveragedIndividualDataChartPageByName::findNamesakes() {
    // The record is keyed by the name alone: say so when the rows are more than one child's.
    ops::runner().read<std::size_t>(
        this, boxes::kSurveyResponses, surveyResponseType(),
        [name = m_name](const std::vector<store::Value>& values) {
            return student_rows::studentsNamed(values, name);
        },
        [this](std::size_t students) {
            // The label is null when the charts could not be built, and then there is nowhere to
            // show the notice.
            if (m_sharedName == nullptr) return;
            const QString notice = student_rows::sharedNameNotice(students);
            m_sharedName->setText(notice);
            // An empty notice hides the label again, so a name with nothing to report takes up no
            // room.
            m_sharedName->setVisible(!notice.isEmpty());
        },
        // Without the raw rows there is nothing to say.
        [](const QString&) {});
}

QString AveragedIndividualDataChartPageByName::sharedNameText() const {
    // isHidden tells whether the label itself was hidden, whereas isVisible would also be false
    // while the page is not on screen yet. The text can therefore be read before the page is
    // shown.
    return m_sharedName != nullptr && !m_sharedName->isHidden() ? m_sharedName->text() : QString();
}

QWidget* AveragedIndividualDataChartPageByName::buildCharts() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(24);
    m_sharedName = new QLabel;
    m_sharedName->setObjectName(QStringLiteral("SharedName"));
    m_sharedName->setWordWrap(true);
    // Hidden until findNamesakes has an answer, so no empty line appears above the charts.
    m_sharedName->hide();
    column->addWidget(m_sharedName);
    m_beesChart = new ui::ChartView(beesChart(m_name, m_beesAvg));
    m_beesChart->setCursor(Qt::PointingHandCursor);
    m_beesChart->setAccessibleName(QStringLiteral("BEES average; activate to open the charts of ") +
                                   m_name);
    // With this page as the context object, the connection ends when the page is destroyed.
    connect(m_beesChart, &ui::ChartView::clicked, this,
            [this] { ui::openPage(this, new MyDataPage(m_name)); });
    m_measuresChart = new ui::ChartView(measuresChart(m_values));
    m_measuresChart->setAccessibleName(QStringLiteral("Averaged measures"));
    m_measuresChart->setMinimumHeight(kMinMeasuresChartHeight);
    column->addWidget(m_beesChart);
    // The stretch gives spare height to the lower chart; the upper one has a fixed height set by
    // fitBeesChartHeight.
    column->addWidget(m_measuresChart, 1);
    column->addWidget(
        chart_actions::makeActions(this,
                                   [this] {
                                       return chart_actions::Picture{
                                           QStringLiteral("Averaged Individual Data (by Name)"),
                                           m_name.simplified(),
                                           {m_beesChart, m_measuresChart}};
                                   }),
        0, Qt::AlignRight);
    // The page may have had its last resize before the data arrived, so the height is set here
    // once without waiting for another.
    fitBeesChartHeight();
    return body;
}

// Takes 38 percent of the window height but at least 300: a window 1000 high gives 380, one 600
// high would give 228 and gets 300. The page's own height is used when it is itself the window.
void AveragedIndividualDataChartPageByName::fitBeesChartHeight() {
    if (m_beesChart == nullptr) return;
    const QWidget* w = window();
    const int windowHeight = w != nullptr && w != this ? w->height() : height();
    m_beesChart->setFixedHeight(
        std::max(kMinBeesChartHeight, static_cast<int>(windowHeight * kBeesChartShare)));
}

void AveragedIndividualDataChartPageByName::resizeEvent(QResizeEvent* event) {
    // The base class handles the event first. Resizes that come before the charts exist end at the
    // null check in fitBeesChartHeight.
    ui::Page::resizeEvent(event);
    fitBeesChartHeight();
}
