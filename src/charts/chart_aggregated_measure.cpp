/*
 * Turns the records of the aggregated box into a bar chart with a male and a female rod per year
 * group, and into a tab-separated table of the same numbers. sortYearGroups merges and orders the
 * records, buildMeasureData fills a ChartData from them, and measureChart and measureTable both
 * read that ChartData. The group index ties it together: it is the rod group's x, the position in
 * labels and students, and the key in the value maps. AggregatedChartPage runs its builder through
 * loadFromBox and hands the result to showChart, while a separate read fetches the date range for
 * shared pictures.
 */
#include "charts/chart_aggregated_measure.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QtNumeric>
#include <algorithm>
#include <cmath>
#include <exception>

#include "charts/chart_actions.h"
#include "charts/chart_support.h"
#include "operations/app_store.h"
#include "operations/box_reader.h"
#include "operations/operation_runner.h"
#include "record/record_values.h"
#include "record/value_text.h"
#include "record/year_group.h"
#include "screens/dataset_stale_bar.h"
#include "ui/chart_legend.h"
#include "ui/chart_view.h"

namespace aggregated_chart {

namespace {

constexpr double kRodWidth = 28;
constexpr double kRodRadius = 10;
constexpr double kRodsSpace = 10;
// In axis units, not pixels: on the 0..3 measure scale the stub takes a thirtieth of the height.
constexpr double kStub = 0.1;

// The US locale groups digits, so 1200 gives "1,200 students" and 1 gives "1 student". The table
// writes the bare number instead.
QString studentsText(long long n) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n) +
           (n == 1 ? QStringLiteral(" student") : QStringLiteral(" students"));
}

// The stub changes only what is drawn. For a present 0 the value map still holds 0, so the tooltip
// and the table show the real average and not 0.1.
ui::ChartRod measureRod(bool missing, double value, QRgb color) {
    return yearGroupRod(0, (missing || value == 0) ? kStub : value,
                        missing ? chart::kMissingColor : color);
}

}  // namespace

ui::ChartRod yearGroupRod(double fromY, double toY, QRgb color) {
    ui::ChartRod rod;
    rod.fromY = fromY;
    rod.toY = toY;
    // fromRgba keeps the alpha of the colour; building a QColor straight from a QRgb would ignore
    // it.
    rod.color = QColor::fromRgba(color);
    rod.width = kRodWidth;
    rod.radius = kRodRadius;
    rod.corners = ui::ChartRodCorners::All;
    return rod;
}

ui::ChartBarGroup yearGroup(int index, ui::ChartRod male, ui::ChartRod female) {
    ui::ChartBarGroup group;
    group.x = index;
    group.barsSpace = kRodsSpace;
    // The order is a contract: the tooltips take rod 0 for male and any other rod for female.
    group.rods = {std::move(male), std::move(female)};
    return group;
}

QString yearTooltip(const ChartData& data, int group, int rod, const QString& valueText) {
    const QString year = group >= 0 && group < data.labels.size()
                             ? year_group::title(data.labels.at(group))
                             : QStringLiteral("Year ");
    return (rod == 0 ? QStringLiteral("Male") : QStringLiteral("Female")) + u'\n' + valueText +
           u'\n' + year;
}

ui::ChartDescription yearGroupChart(const ChartData& data, ui::ChartSide left, double minY,
                                    double maxY, const std::function<QString(int, int)>& tooltip) {
    ui::ChartDescription d = chart::baseDescription(ui::ChartKind::Bar);
    d.minY = minY;
    d.maxY = maxY;
    d.bars.groups = data.groups;
    d.bars.alignment = ui::ChartGroupsAlignment::SpaceEvenly;
    std::vector<ui::ChartTick> years;
    // The loop changes the description's own copy of the groups, so the rods in data stay without
    // tooltips. The callback gets group.x rather than the loop position, which works because
    // yearGroup sets x to the index.
    for (ui::ChartBarGroup& group : d.bars.groups) {
        for (std::size_t r = 0; r < group.rods.size(); ++r)
            group.rods[r].tooltip = tooltip(static_cast<int>(group.x), static_cast<int>(r));
        QString label = yearTitle(data.labels, group.x);
        // How many students each group stands for, under its label.
        const auto at = static_cast<std::size_t>(group.x);
        // A group without a count keeps its one-line label. With a count of 120, the label of year
        // group 9 becomes "Year 9" with "120 students" below it.
        if (group.x >= 0 && at < data.students.size() && data.students[at])
            label += u'\n' + studentsText(*data.students[at]);
        years.push_back({group.x, label});
    }
    d.left = std::move(left);
    d.bottom = chart::rotatedBottomAxis(std::move(years));
    return d;
}

QString yearGroupTable(const ChartData& data,
                       const std::function<QString(const std::map<int, double>&, int)>& valueText) {
    QStringList lines{QStringLiteral("Year group\tMale\tFemale\tStudents")};
    for (int i = 0; i < data.labels.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        const bool counted = at < data.students.size() && data.students[at];
        // A missing side or count still gets its own empty cell, so the columns stay aligned when
        // the text is pasted into a spreadsheet.
        lines << QStringList{year_group::title(data.labels.at(i)), valueText(data.maleValues, i),
                             valueText(data.femaleValues, i),
                             counted ? QString::number(*data.students[at]) : QString()}
                     .join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

QString measureTable(const ChartData& data) {
    return yearGroupTable(data, [](const std::map<int, double>& values, int group) {
        // A group without a map entry is a missing side and gives an empty cell, where the tooltip
        // says "Missing".
        const auto it = values.find(group);
        return it == values.end() ? QString() : record_values::twoDecimals(it->second);
    });
}

std::optional<long long> studentsOf(const store::Value& record) {
    const store::Value* n = record.find("Year_Group_Num");
    if (record_values::isMissing(n)) return std::nullopt;
    return record_values::parseWholeNumber(record_values::valueText(n));
}

long long readYearGroup(const store::Value* yearGroup) {
    return record_values::parseWholeNumber(record_values::valueText(yearGroup)).value_or(0);
}

namespace {

// The number of students behind a side's average: "Male_Num", "Female_Num" or
// "Year_Group_Num" (0 when absent or unreadable).
double weightOf(const store::Value& record, const std::string& key) {
    // The key's suffix picks the count: "Sleep_Male" is weighted by "Male_Num". "_Female" does not
    // end with "_Male", so the order of the tests does not matter.
    const char* count = key.ends_with("_Male")     ? "Male_Num"
                        : key.ends_with("_Female") ? "Female_Num"
                                                   : "Year_Group_Num";
    const double n = record_values::readDouble(record.find(count), 0);
    // A zero, negative or non-finite count becomes weight 0, so it cannot turn the weighted sums
    // into NaN or subtract from them.
    return std::isfinite(n) && n > 0 ? n : 0;
}

// One record for several records of the same year group: every average the mean of the
// parts weighted by their students (a plain mean where no part has a count), every count
// the sum. A side none of the parts has stays absent.
store::Value mergedRecord(const std::vector<store::Value>& parts) {
    // Needs at least one part. The first part supplies the merged "Year_Group", and with it the
    // label and sort position, which is why sortYearGroups orders the parts before calling this.
    const store::Value* year = parts.front().find("Year_Group");
    store::Map merged{{store::Value("Year_Group"), year ? *year : store::Value()}};
    std::vector<std::string> keys;
    // Collects the keys of all parts in first-seen order, so a measure that only a later part has
    // is kept. Keys that are not text are dropped.
    for (const store::Value& part : parts) {
        for (const auto& [key, value] : part.asMap()) {
            const std::string* text = key.ifText();
            if (text && *text != "Year_Group" &&
                std::find(keys.begin(), keys.end(), *text) == keys.end())
                keys.push_back(*text);
        }
    }
    // Example for "Sleep_Male": 2.0 with 10 male students and 1.0 with 30 give sum 50 and weights
    // 40, so the merged average is 1.25, where the plain mean would be 1.5.
    for (const std::string& key : keys) {
        const bool isCount = key.ends_with("_Num");
        double sum = 0, weights = 0, plain = 0;
        int readable = 0;
        bool present = false;
        const store::Value* firstPresent = nullptr;
        for (const store::Value& part : parts) {
            const store::Value* v = part.find(key);
            if (record_values::isMissing(v)) continue;
            present = true;
            if (!firstPresent) firstPresent = v;
            // NaN as the fallback tells unreadable text from a real 0. With 0 as the fallback, a
            // bad text would pull the average down.
            const double x = record_values::readDouble(v, qQNaN());
            if (!std::isfinite(x)) continue;
            ++readable;
            plain += x;
            const double w = isCount ? 1 : weightOf(part, key);
            sum += x * w;
            weights += w;
        }
        // When no readable part has a weight, the plain mean is used, which also avoids dividing
        // by zero. Once one part has a weight, the parts without one no longer affect the average.
        // Counts are stored as rounded integers because studentsOf reads them back as whole
        // numbers.
        store::Value value;  // none: absent in every part
        if (isCount && readable > 0)
            value = store::Value(static_cast<std::int64_t>(std::llround(plain)));
        else if (readable > 0)
            value = store::Value(weights > 0 ? sum / weights : plain / readable);
        else if (present)
            value = *firstPresent;  // an unreadable text reads as the charts read it
        // A key that is missing in all parts is left out of the merged record, so the chart later
        // treats that side as missing and not as 0.
        if (present) merged.emplace_back(store::Value(key), std::move(value));
    }
    return store::Value(std::move(merged));
}

}  // namespace

std::vector<YearGroupRecord> sortYearGroups(const std::vector<store::Value>& records) {
    // Records shown under the same title are one group: the blank and the "Unknown" year
    // group are both "No year group", "9" and "Year 9" both "Year 9". Two bars under one
    // label would be read as a mistake.
    std::vector<std::pair<QString, std::vector<store::Value>>> byTitle;
    for (const store::Value& record : records) {
        record.asMap();  // throws when the record is not a map
        const QString label = record_values::valueText(record.find("Year_Group")).trimmed();
        const QString title = year_group::title(label);
        // The linear search over a vector keeps the titles in box order. The stable sort at the
        // end relies on this to leave groups that compare equal in the order they came.
        auto it = std::find_if(byTitle.begin(), byTitle.end(),
                               [&](const auto& entry) { return entry.first == title; });
        if (it == byTitle.end()) {
            byTitle.emplace_back(title, std::vector<store::Value>{});
            it = std::prev(byTitle.end());
        }
        it->second.push_back(record);
    }
    std::vector<YearGroupRecord> sorted;
    sorted.reserve(byTitle.size());
    for (auto& [title, parts] : byTitle) {
        // The merged group sorts where its plainest label would ("9" among the numbers).
        std::stable_sort(
            parts.begin(), parts.end(), [](const store::Value& a, const store::Value& b) {
                return year_group::compare(
                           record_values::valueText(a.find("Year_Group")).trimmed(),
                           record_values::valueText(b.find("Year_Group")).trimmed()) < 0;
            });
        // A lone record passes through unchanged; only groups of two or more records are rebuilt
        // from their parts.
        store::Value record = parts.size() == 1 ? parts.front() : mergedRecord(parts);
        sorted.push_back({record_values::valueText(record.find("Year_Group")).trimmed(), record});
    }
    // Needed although the parts are already sorted: that sort worked within one title, and the
    // groups themselves are still in box order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const YearGroupRecord& a, const YearGroupRecord& b) {
                         return year_group::compare(a.label, b.label) < 0;
                     });
    return sorted;
}

double readMeasureDouble(const store::Value* value) { return record_values::readDouble(value, 0); }

ChartData buildMeasureData(const std::vector<store::Value>& records, const QString& prefix) {
    const std::string maleKey = (prefix + QStringLiteral("_Male")).toStdString();
    const std::string femaleKey = (prefix + QStringLiteral("_Female")).toStdString();
    ChartData data;
    int i = 0;
    for (const YearGroupRecord& entry : sortYearGroups(records)) {
        const store::Value* male = entry.record.find(maleKey);
        const store::Value* female = entry.record.find(femaleKey);
        // Asked separately from the value, because readMeasureDouble returns 0 both for a missing
        // side and for a real zero.
        const bool maleMissing = record_values::isMissing(male);
        const bool femaleMissing = record_values::isMissing(female);
        const double maleValue = readMeasureDouble(male);
        const double femaleValue = readMeasureDouble(female);
        // Leaving out the entry is how a missing side is recorded; the tooltip and the table test
        // for it. Storing 0 here would show a missing average as a real one.
        if (!maleMissing) data.maleValues[i] = maleValue;
        if (!femaleMissing) data.femaleValues[i] = femaleValue;

        // Groups, labels and students each grow by one per pass, in step with i. Skipping one of
        // them for some record would shift the later labels and counts onto the wrong bars.
        data.groups.push_back(
            yearGroup(i, measureRod(maleMissing, maleValue, chart::kMaleColor),
                      measureRod(femaleMissing, femaleValue, chart::kFemaleColor)));
        data.labels.push_back(entry.label);
        data.students.push_back(studentsOf(entry.record));
        ++i;
    }
    return data;
}

QString measureTooltip(const ChartData& data, int group, int rod) {
    const auto& values = rod == 0 ? data.maleValues : data.femaleValues;
    const auto it = values.find(group);
    return yearTooltip(
        data, group, rod,
        it == values.end() ? QStringLiteral("Missing") : record_values::twoDecimals(it->second));
}

QString yearTitle(const QStringList& labels, double v) {
    // NaN must be stopped here: it compares false in both range tests below and would reach the
    // integer cast. Fractions are cut towards zero, so 2.9 names group 2 and -0.5 names group 0.
    if (!std::isfinite(v)) return {};
    const double index = std::trunc(v);
    if (index < 0 || index >= labels.size()) return {};
    return year_group::title(labels.at(static_cast<qsizetype>(index)));
}

ui::ChartDescription measureChart(const ChartData& data, const QString& leftAxisName) {
    // Capturing data by reference is enough because yearGroupChart calls the tooltip function
    // while it builds and keeps only the resulting texts.
    return yearGroupChart(data, chart::answerScaleAxis(leftAxisName), 0, 3,
                          [&data](int group, int rod) { return measureTooltip(data, group, rod); });
}

}  // namespace aggregated_chart

namespace {
constexpr int kMinChartHeight = 400;
}  // namespace

// The factory copies m_builder, not the builder parameter, which has already been moved from at
// that point. The page it creates is a plain AggregatedChartPage, so a subclass must put what sets
// it apart into the title and the builder.
AggregatedChartPage::AggregatedChartPage(const QString& title, Builder builder, QWidget* parent)
    : ui::Page(title, parent), m_builder(std::move(builder)) {
    // The same chart over the rebuilt data; the measure screens differ only by the builder.
    DatasetStaleBar::addTo(this, Dataset::Aggregated,
                           [title, b = m_builder] { return new AggregatedChartPage(title, b); });
    loadAggregatedData();
}

void AggregatedChartPage::loadAggregatedData() {
    loadFromBox<Built>(this, boxes::kAggregatedDataName, std::nullopt, m_builder,
                       [this](Built built) { showChart(std::move(built)); });
    // A separate read of another box. If it fails, the chart is not affected.
    loadDateRange();
}

void AggregatedChartPage::loadDateRange() {
    using Range = std::pair<QDate, QDate>;
    ops::runner().read<Range>(
        this, boxes::kAveragedDataName, std::nullopt,
        [](const std::vector<store::Value>& records) {
            Range range;
            // Only a value stored as a DateTime counts. Anything else gives an invalid QDate,
            // which the loop below passes over.
            const auto dateOf = [](const store::Value& record, const char* key) {
                const store::Value* v = record.find(key);
                return v && v->kind() == store::Kind::DateTime
                           ? valuetext::toQDateTime(v->asDateTime()).date()
                           : QDate();
            };
            for (const store::Value& r : records) {
                // Records that are not maps are skipped here, whereas sortYearGroups throws on
                // them: the dates are optional, the chart data is not.
                if (!r.ifMap()) continue;
                const QDate first = dateOf(r, "Response Time First");
                const QDate last = dateOf(r, "Response Time Last");
                // The first valid date starts the range and later ones can only widen it. Records
                // covering 3 to 10 March and 1 to 8 March give 1 to 10 March.
                if (first.isValid() && (!range.first.isValid() || first < range.first))
                    range.first = first;
                if (last.isValid() && (!range.second.isValid() || last > range.second))
                    range.second = last;
            }
            return range;
        },
        [this](Range range) {
            m_dateRange = chart_actions::dateRangeText(range.first, range.second);
        },
        [](const QString&) {});  // the picture then goes without its dates
}

void AggregatedChartPage::showChart(Built built) {
    ui::ChartDescription description = std::move(built.description);
    m_table = std::move(built.table);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // Must be tested before the description is moved into the chart view. This branch returns with
    // m_chart still null, and it has to set the body and end the loading state itself.
    if (description.bars.groups.empty()) {
        // Empty axes would look like a chart of nothing; say what is missing and the step.
        auto* empty = new QLabel(emptyDatasetText(Dataset::Aggregated));
        empty->setObjectName(QStringLiteral("EmptyText"));
        empty->setTextFormat(Qt::PlainText);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setMargin(24);
        column->addWidget(empty, 1);
        setBody(body, true);
        setLoading(false);
        return;
    }
    // Wraps onto a second line in a narrow window.
    auto* legend = new ui::ChartLegend;
    for (const auto& [label, colour] : legendEntries()) legend->addItem(label, colour);
    column->addWidget(legend);
    // The layout makes the view a child of body, so m_chart is a plain pointer that does not own
    // it.
    m_chart = new ui::ChartView;
    m_chart->setAnimationDuration(aggregated_chart::kAnimationMs);
    m_chart->setDescription(std::move(description));
    // Room for every axis label; a smaller window scrolls.
    m_chart->setMinimumHeight(kMinChartHeight);
    column->addWidget(m_chart, 1);
    // The picture is put together when it is asked for, not when the buttons are made. It
    // therefore includes a date range that arrives after the chart is shown.
    column->addWidget(chart_actions::makeActions(
                          this,
                          [this] {
                              chart_actions::Picture picture{
                                  title(), QStringLiteral("All year groups"), {m_chart}};
                              if (!m_dateRange.isEmpty())
                                  picture.notes << QStringLiteral("Responses from ") + m_dateRange;
                              picture.legend = legendEntries();
                              picture.table = m_table;
                              return picture;
                          }),
                      0, Qt::AlignRight);
    setBody(body, true);
    setLoading(false);
}

std::vector<std::pair<QString, QColor>> AggregatedChartPage::legendEntries() {
    return {{QStringLiteral("Male"), QColor::fromRgba(chart::kMaleColor)},
            {QStringLiteral("Female"), QColor::fromRgba(chart::kFemaleColor)},
            {QStringLiteral("Missing"), QColor::fromRgba(chart::kMissingColor)}};
}

// The row's texts are copied into the builder, so it does not depend on the row when it runs later
// or is copied into a rebuilt page. Chart and table come from the same ChartData and so show the
// same merged groups.
ChartAggregatedMeasure::ChartAggregatedMeasure(const AggregatedMeasureRow& row, QWidget* parent)
    : AggregatedChartPage(
          QString::fromUtf8(row.title),
          [prefix = QString::fromUtf8(row.prefix),
           axis = QString::fromUtf8(row.leftAxisName)](const std::vector<store::Value>& records) {
              const aggregated_chart::ChartData chartData =
                  aggregated_chart::buildMeasureData(records, prefix);
              return Built{aggregated_chart::measureChart(chartData, axis),
                           aggregated_chart::measureTable(chartData)};
          },
          parent) {}
