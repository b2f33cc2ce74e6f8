#pragma once
// The per-student charts over the imported answers (box surveyResponses).
//
// StudentChartPage is the frame they share: the student's rows read once when the screen
// opens (off the UI thread), the chart filling the screen and the centred range selector
// ("Last 7 Responses", "Last 14 Responses", "All Responses") under it.
//
// MyChartMeasure is the one implementation of the seven measure charts (MyChartSleep and
// its siblings, each a thin class over its row of the member table): one bar per survey
// occasion with the score of the student's answer to one question, on the 0..3 scale.
// The chart's data (points, labels, tooltip texts) comes from pure static functions; the
// screen only turns it into a ui::ChartDescription.

#include <QString>
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "record/student_identity.h"
#include "record/survey_response.h"
#include "store/value.h"
#include "ui/chart_description.h"
#include "ui/page.h"

class QComboBox;
namespace ui {
class ChartView;
}

class StudentChartPage : public ui::Page {
    Q_OBJECT
public:
    // The student's label ("Jack King · Year 7"; a name handed on alone stays as received):
    // in the title bar and written in the log.
    const QString& name() const { return m_name; }
    const StudentIdentity& student() const { return m_student; }

    // One of chart::rangeChoices() (any other text shows everything). Rebuilds the chart
    // from the rows held; nothing is read again.
    QString selectedRange() const { return m_selectedRange; }
    void setSelectedRange(const QString& range);

    // The student's rows that the screen reads, ascending by response time, once loaded.
    const std::vector<SurveyResponsePtr>& responses() const { return m_responses; }
    bool hasLoaded() const { return m_loaded; }

    ui::ChartView* chartView() const { return m_chart; }
    QComboBox* rangeSelector() const { return m_rangeSelector; }

protected:
    using RowFilter = std::function<bool(const SurveyResponse&)>;

    // `emptyChart` is shown until the rows arrive; `keep` picks the rows of the screen
    // (besides the student's). Must not touch the derived screen: it runs off the UI thread.
    StudentChartPage(const QString& title, StudentIdentity student, ui::ChartDescription emptyChart,
                     RowFilter keep, QWidget* parent);

    // Called once when the rows have arrived, before the first chart.
    virtual void responsesLoaded() {}
    // The chart for the rows held and the current range; called on every rebuild.
    virtual ui::ChartDescription buildChart() = 0;

private:
    void loadResponses(RowFilter keep);
    void applyResponses(std::vector<SurveyResponsePtr> rows);
    void rebuild();

    StudentIdentity m_student;
    QString m_name;
    QString m_selectedRange;
    std::vector<SurveyResponsePtr> m_responses;
    bool m_loaded = false;
    // What a shared picture of the chart says besides it: the dates shown, the numbers.
    QString m_dateRange;
    QString m_table;
    ui::ChartView* m_chart = nullptr;
    QComboBox* m_rangeSelector = nullptr;
};

// One row of the member table of the seven measure screens.
struct MeasureChartRow {
    const char* className;   // the log lines start with className + ": "
    const char* questionId;  // compared exactly with SurveyResponse::questionId
    const char* title;       // title bar
    const char* axisTitle;   // left axis title
};

// The member table: everything that tells the seven measure screens apart, in the order the
// student's chart menu lists them. A screen class is a thin definition over its row.
inline constexpr std::array<MeasureChartRow, 7> kMeasureChartRows{{
    {"MyChartEnjoySchool", "7", "School Enjoyment", "Enjoyment of School"},
    {"MyChartExercise", "8", "Exercise", "Exercise"},
    {"MyChartFocus", "9", "Focus", "Focus during class"},
    {"MyChartSleep", "10", "Sleep", "Sleep well at night"},
    {"MyChartFriends", "11", "Getting Along With Friends", "Getting along with friends"},
    {"MyChartStudents", "12", "Getting Along With Students", "Getting along with other students"},
    // "13", as the averaged dataset's Family measure: one label, one question.
    {"MyChartFamily", "13", "Getting Along With Family", "Getting Along With Family"},
}};

// The row of a screen class; a name missing from the table does not compile.
consteval const MeasureChartRow& measureChartRow(std::string_view className) {
    for (const MeasureChartRow& row : kMeasureChartRows)
        if (std::string_view(row.className) == className) return row;
    throw "no such measure screen";
}

class MyChartMeasure : public StudentChartPage {
    Q_OBJECT
public:
    // One bar: x = index (1-based position among the selected occasions).
    struct ChartPoint {
        int index = 0;
        store::DateTime time;
        double score = 0;
    };

    const MeasureChartRow& row() const { return m_row; }

    // ---- pure parts ----

    // The answer trimmed, then "A lot" 3, "Quite a bit" 2, "A little bit" 1,
    // "Not at all" 0.1 (case-sensitive); anything else 0.
    static double answerToScore(const QString& answer);

    // The points of the selected occasions (already cut to the range), in order.
    static std::vector<ChartPoint> pointsFor(const std::vector<SurveyResponsePtr>& selected);

    // Date under bar x: point trunc(x) written d/M/yyyy, "" outside 1..points.
    static QString bottomLabel(const std::vector<ChartPoint>& points, double x);

    // Tooltip of a bar: the answer label of its height, a line break, its date.
    static QString tooltipText(const std::vector<ChartPoint>& points, double x, double height);

    static ui::ChartDescription describeChart(const MeasureChartRow& row,
                                              const std::vector<ChartPoint>& points);

protected:
    MyChartMeasure(const MeasureChartRow& row, StudentIdentity student, QWidget* parent);

    // Writes the first log line.
    void responsesLoaded() override;
    ui::ChartDescription buildChart() override;

private:
    // The points of the current range; writes the second log line.
    std::vector<ChartPoint> buildChartPoints();
    QString logPrefix() const;

    MeasureChartRow m_row;
};
