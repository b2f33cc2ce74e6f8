#pragma once
// The year-group charts over the aggregated dataset: a male and a female bar per year
// group. One implementation serves the seven measure screens (ChartAggregatedSleep and
// its siblings, each a thin class holding its AggregatedMeasureRow) and, with its
// own data and axis, the BEES screen (ChartAggregatedEmo).
//
// The data of a chart (groups, stubs, labels, tooltip texts) is computed by the pure
// functions below; the screens only turn it into a ui::ChartDescription.

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "store/value.h"
#include "ui/chart_description.h"
#include "ui/page.h"

namespace ui {
class ChartView;
}

namespace aggregated_chart {

// One aggregated record in display order, with its trimmed "Year_Group" text.
struct YearGroupRecord {
    QString label;
    store::Value record;  // a map
};

// "Year_Group_Num" of an aggregated record, or nullopt.
std::optional<long long> studentsOf(const store::Value& record);

// The year number of a "Year_Group" value: its text form trimmed and read as a whole
// decimal number; 0 when it is not one.
long long readYearGroup(const store::Value* yearGroup);

// The records in year_group::compare order of their labels, stable (equal years keep the
// box order). Records with the same year_group::title (blank and "Unknown"; "9" and
// "Year 9") are merged into one: each average weighted by the students behind it
// ("Male_Num", "Female_Num", "Year_Group_Num"), the counts summed. Throws store::Error when
// a record is not a map.
std::vector<YearGroupRecord> sortYearGroups(const std::vector<store::Value>& records);

// What a chart shows: group i is the i-th year group in display order, male rod first.
// The value maps hold the averages the tooltips show, by group index.
struct ChartData {
    QStringList labels;
    // Students of each group ("Year_Group_Num"), shown under its label; nullopt without.
    std::vector<std::optional<long long>> students;
    std::vector<ui::ChartBarGroup> groups;
    std::map<int, double> maleValues;
    std::map<int, double> femaleValues;
};

// ---- shared by every year-group chart ----------------------------------------------

// A rod 28 px wide with all four corners curved (radius 10).
ui::ChartRod yearGroupRod(double fromY, double toY, QRgb color);
// Group `index` at x = index: the male rod, 10 px, the female rod.
ui::ChartBarGroup yearGroup(int index, ui::ChartRod male, ui::ChartRod female);
// "Male" (rod 0) or "Female", the value text, year_group::title of the group's label
// ("Year " outside the labels).
QString yearTooltip(const ChartData& data, int group, int rod, const QString& valueText);
// The bar chart of the year groups: fixed range minY..maxY, the given left axis, "Year "
// bottom titles turned 45 degrees, border, no grid, the dark tooltip of each rod given by
// tooltip(group x, rod index), asked once here.
ui::ChartDescription yearGroupChart(const ChartData& data, ui::ChartSide left, double minY,
                                    double maxY, const std::function<QString(int, int)>& tooltip);

// The chart's numbers for the clipboard: "Year group", "Male", "Female", "Students" and a
// line per group; `valueText` writes a side's value (empty for a missing one).
QString yearGroupTable(const ChartData& data,
                       const std::function<QString(const std::map<int, double>&, int)>& valueText);

// ---- the seven measure charts (answer scale 0..3) ----------------------------------

// Reads a measure side: null gives 0, a number its value, a text that is not a number 0.
double readMeasureDouble(const store::Value* value);

// Bars for the measure whose keys are prefix + "_Male" and prefix + "_Female". A side
// whose key is absent or null is missing: a grey stub 0.1 high and no value-map entry.
// A present zero (or unreadable text) is a stub 0.1 high in the series colour.
ChartData buildMeasureData(const std::vector<store::Value>& records, const QString& prefix);

// "Male"/"Female", the average with two decimals or "Missing", "Year " + label.
QString measureTooltip(const ChartData& data, int group, int rod);

// year_group::title of the label of group trunc(v) ("Year 7", "No year group"), or empty
// outside the labels.
QString yearTitle(const QStringList& labels, double v);

ui::ChartDescription measureChart(const ChartData& data, const QString& leftAxisName);
// yearGroupTable with the averages to two decimals.
QString measureTable(const ChartData& data);

// ---- the shared screen ---------------------------------------------------------------

inline constexpr int kAnimationMs = 150;

}  // namespace aggregated_chart

// A year-group chart screen: legend ("Male", "Female", "Missing") over a chart built
// once, when the screen is created, from the records of the aggregatedDataName box.
// A failure while loading shows "Error: " and its text instead.
class AggregatedChartPage : public ui::Page {
    Q_OBJECT
public:
    struct Built {
        ui::ChartDescription description;
        QString table;  // the numbers, for "Copy"
    };
    using Builder = std::function<Built(const std::vector<store::Value>&)>;

    AggregatedChartPage(const QString& title, Builder builder, QWidget* parent = nullptr);

    // "Male", "Female", "Missing" with their colours: on the screen and on a shared picture.
    static std::vector<std::pair<QString, QColor>> legendEntries();

    // The chart, or null when the load failed or there is no year group to show (the
    // screen then says what is missing and how to get it).
    ui::ChartView* chartView() const { return m_chart; }

private:
    // Off the UI thread on the committed records; the chart is shown when they are in.
    void loadAggregatedData();
    // The dates of the responses behind the year groups, from the averaged data: a shared
    // picture says what period it covers.
    void loadDateRange();
    void showChart(Built built);

    Builder m_builder;
    ui::ChartView* m_chart = nullptr;
    QString m_table;
    QString m_dateRange;
};

// One row of the member table of the seven measure screens.
struct AggregatedMeasureRow {
    const char* prefix;        // key prefix: prefix + "_Male", prefix + "_Female"
    const char* title;         // app bar title
    const char* leftAxisName;  // left axis name
};

// The member table: everything that tells the seven measure screens apart, in the order the
// year-group hub lists them. A screen class is a thin definition over its row.
inline constexpr std::array<AggregatedMeasureRow, 7> kAggregatedMeasureRows{{
    {"Enjoy_School", "Aggregated School Enjoyment Data", "Averaged School Enjoyment Score"},
    {"Exercise", "Aggregated Exercise Data", "Averaged Exercise Score"},
    {"Focus", "Aggregated Focus Data", "Averaged Focus Score"},
    {"Sleep", "Aggregated Sleep Data", "Averaged Sleep Score"},
    {"Friends", "Aggregated Friends Data", "Averaged Friends Score"},
    {"Students", "Aggregated Students Data", "Averaged Students Score"},
    // Unlike the six others, no measure word in the axis name.
    {"Family", "Aggregated Family Data", "Averaged Score"},
}};

// The row of the measure with this key prefix; a prefix missing from the table does not
// compile.
consteval const AggregatedMeasureRow& aggregatedMeasureRow(std::string_view prefix) {
    for (const AggregatedMeasureRow& row : kAggregatedMeasureRows)
        if (std::string_view(row.prefix) == prefix) return row;
    throw "no such measure screen";
}

// The seven measure screens share all their code; each differs only by its row.
class ChartAggregatedMeasure : public AggregatedChartPage {
    Q_OBJECT
public:
    ChartAggregatedMeasure(const AggregatedMeasureRow& row, QWidget* parent = nullptr);
};
