#pragma once
// One student's averaged record as two bar charts: the BEES average on the BEES axis
// (-9..9, follow-up threshold at -1) and below it the seven measure averages on the answer
// scale. The record is found by comparing names in normalised form; tapping the upper
// chart opens MyDataPage with the name exactly as received.

#include <QString>
#include <optional>
#include <vector>

#include "store/value.h"
#include "ui/chart_description.h"
#include "ui/page.h"

class QLabel;
namespace ui {
class ChartView;
}

class AveragedIndividualDataChartPageByName : public ui::Page {
    Q_OBJECT
public:
    // The keys of the lower chart's bars, in order.
    static const std::vector<const char*>& measureKeys();
    // The keys that may hold the BEES average, in the order they are tried.
    static const std::vector<const char*>& beesCandidateKeys();
    // At or below this the student has no BEES average.
    static constexpr double kMissingBees = -9;

    explicit AveragedIndividualDataChartPageByName(const QString& name, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    // The two charts, or null when the load failed.
    ui::ChartView* beesChartView() const { return m_beesChart; }
    ui::ChartView* measuresChartView() const { return m_measuresChart; }
    // "2 students share this name: …" once the raw rows show it, else empty.
    QString sharedNameText() const;

    // ---- the pure parts, for the screen and its tests ----

    // The first map among the values whose name parts normalise to the normalised name.
    // Throws store::Error("Bad state: No element") when none does.
    static store::Value findRecord(const std::vector<store::Value>& values, const QString& name);
    // The non-empty trimmed name parts joined by one space, white space runs collapsed.
    static QString buildRecordFullName(const store::Value& record);
    // The seven measure averages; a missing, null or unreadable value is 0.
    static std::vector<double> measureValues(const store::Value& record);
    // The first BEES candidate key that the record holds decides (null or unreadable:
    // kMissingBees); without any of them the student has no BEES average (kMissingBees).
    static double extractBeesAvg(const store::Value& record);

    static ui::ChartDescription beesChart(const QString& name, double beesAvg);
    static ui::ChartDescription measuresChart(const std::vector<double>& values);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadAveragedData();
    void findNamesakes();
    QWidget* buildCharts();
    void fitBeesChartHeight();

    QString m_name;
    std::vector<double> m_values;
    double m_beesAvg = kMissingBees;
    ui::ChartView* m_beesChart = nullptr;
    ui::ChartView* m_measuresChart = nullptr;
    QLabel* m_sharedName = nullptr;  // shown when namesakes' rows are averaged together
};
