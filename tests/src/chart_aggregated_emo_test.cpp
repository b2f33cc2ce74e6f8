// The year-group BEES chart: bars from -9, the -9 sentinel and its stub, the threshold
// line and the tooltip values.

#include "charts/chart_aggregated_emo.h"

#include <gtest/gtest.h>

#include <optional>

#include "dataset_test_support.h"
#include "operations/app_store.h"
#include "ui/chart_view.h"

namespace {

// An empty optional leaves the key out, while a null value stores the key with null in it. The
// chart must treat both as missing, so the cases need a way to say either.
store::Value beesRecord(store::Value yearGroup, std::optional<store::Value> male,
                        std::optional<store::Value> female) {
    // Every record also has a total of 1.0, which belongs in neither rod; if it were used by
    // mistake, "1.00" would show up in a tooltip.
    store::Map m{{store::Value("Year_Group"), std::move(yearGroup)},
                 {store::Value("BEES_Total"), store::Value(1.0)}};
    if (male) m.emplace_back(store::Value("BEES_Male"), *male);
    if (female) m.emplace_back(store::Value("BEES_Female"), *female);
    return store::Value(std::move(m));
}

struct Rod {
    double toY;
    QRgb color;
    QString value;  // tooltip's middle line
};

struct EmoCase {
    const char* name;
    store::Value record;
    Rod male;
    Rod female;
};

// A missing side is drawn in grey, so the colour depends on the value as well as on the side.
constexpr QRgb kBlue = 0xFF2F6FB2;
constexpr QRgb kPurple = 0xFF9B51E0;
constexpr QRgb kGrey = 0xFFBDBDBD;

TEST(ChartAggregatedEmo, RodsAndTooltipsOfOneYearGroup) {
    const store::Value null(nullptr);
    // A side counts as missing when it is null, absent, not a number, or -9 and below; its rod
    // then ends at -8.9, just above the base. The value -8.95 is above -9 and so stays a real
    // value in its own colour, though its rod is shorter than the stub. Text such as " 4 " is read
    // as 4.0.
    const std::vector<EmoCase> cases{
        {"female null", beesRecord("7", 1.5, null), {1.5, kBlue, "1.50"}, {-8.9, kGrey, "Missing"}},
        {"female absent",
         beesRecord("7", 1.5, std::nullopt),
         {1.5, kBlue, "1.50"},
         {-8.9, kGrey, "Missing"}},
        {"female not a number",
         beesRecord("7", 1.5, "N/A"),
         {1.5, kBlue, "1.50"},
         {-8.9, kGrey, "Missing"}},
        {"negative average",
         beesRecord("7", -2.5, " 4 "),
         {-2.5, kBlue, "-2.50"},
         {4.0, kPurple, "4.00"}},
        {"exactly -9 is missing",
         beesRecord("7", -9.0, -8.95),
         {-8.9, kGrey, "Missing"},
         {-8.95, kPurple, "-8.95"}},
        {"below -9 is missing",
         beesRecord("7", std::int64_t{-12}, std::int64_t{0}),
         {-8.9, kGrey, "Missing"},
         {0.0, kPurple, "0.00"}},
        {"zero", beesRecord("7", 0.0, 2.346), {0.0, kBlue, "0.00"}, {2.346, kPurple, "2.35"}},
    };
    for (const EmoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = ChartAggregatedEmo::buildData({c.record});
        const ui::ChartDescription d = ChartAggregatedEmo::buildChart(data);
        ASSERT_EQ(d.bars.groups.size(), 1u);
        const auto& rods = d.bars.groups[0].rods;
        ASSERT_EQ(rods.size(), 2u);
        const Rod expected[2] = {c.male, c.female};
        // The rods are told apart by position: index 0 is male and index 1 is female, also when
        // one of them is missing.
        for (int r = 0; r < 2; ++r) {
            const ui::ChartRod& rod = rods[static_cast<std::size_t>(r)];
            EXPECT_EQ(rod.fromY, -9);
            EXPECT_DOUBLE_EQ(rod.toY, expected[r].toY);
            EXPECT_EQ(rod.color, QColor::fromRgba(expected[r].color));
            EXPECT_EQ(rod.tooltip,
                      QString(r == 0 ? "Male" : "Female") + "\n" + expected[r].value + "\nYear 7");
        }
        // Both sides always have a value entry, the sentinel included.
        EXPECT_EQ(data.maleValues.size(), 1u);
        // With one entry per year group on each side, the same index fits the labels and both
        // value lists.
        EXPECT_EQ(data.femaleValues.size(), 1u);
    }
}

TEST(ChartAggregatedEmo, EmptyChartHasTheBeesAxisAndTheThreshold) {
    // With no records the axis cannot come from the data, so its range, ticks and threshold line
    // have to be fixed.
    const ui::ChartDescription d =
        ChartAggregatedEmo::buildChart(ChartAggregatedEmo::buildData({}));
    EXPECT_TRUE(d.bars.groups.empty());
    EXPECT_EQ(d.minY, -9);
    EXPECT_EQ(d.maxY, 9);
    EXPECT_EQ(d.left.name, "Averaged BEES Score");
    // From -9 to 9 there are 9 + 9 + 1 = 19 whole numbers, zero included.
    ASSERT_EQ(d.left.ticks.size(), 19u);  // every whole step of -9..9
    for (int v = -9; v <= 9; ++v) EXPECT_EQ(d.left.labelAt(v), QString::number(v));
    EXPECT_FALSE(d.bottom.showsLabels());
    ASSERT_EQ(d.horizontalLines.size(), 1u);
    const ui::ChartHorizontalLine& line = d.horizontalLines[0];
    EXPECT_EQ(line.y, -1);
    EXPECT_EQ(line.strokeWidth, 2);
    EXPECT_EQ(line.dash, (std::vector<qreal>{8, 6}));
    EXPECT_TRUE(line.label.show);
    EXPECT_EQ(line.label.text, "Follow-up threshold (-1)");
}

TEST(ChartAggregatedEmo, YearGroupsSortLikeTheMeasureCharts) {
    // The records come in as 8, 7, Unknown, so the expected order can only come from sorting. The
    // labels keep the stored text; the titles, and the tick positions 0 to 2, are added when the
    // chart is built.
    const auto data = ChartAggregatedEmo::buildData(
        {beesRecord("8", 1.0, 1.0), beesRecord("7", 1.0, 1.0), beesRecord("Unknown", 1.0, 1.0)});
    EXPECT_EQ(data.labels, QStringList({"7", "8", "Unknown"}));
    EXPECT_EQ(ChartAggregatedEmo::buildChart(data).bottom.ticks,
              (std::vector<ui::ChartTick>{{0, "Year 7"}, {1, "Year 8"}, {2, "No year group"}}));
}

class ChartAggregatedEmoScreen : public dataset_test::StoreTest {};

TEST_F(ChartAggregatedEmoScreen, ShowsTheBoxAndTellsTheBarsToScreenReaders) {
    auto& box = dynamicBox(boxes::kAggregatedDataName);
    // As text, "10" comes before "9", so seeing Year 9 first shows that the page sorts by number
    // and not by box key.
    box.put(store::Key::text("10"), beesRecord("10", -2.5, nullptr));
    box.put(store::Key::text("9"), beesRecord("9", 3.25, 0.5));
    auto* page = new ChartAggregatedEmo;
    pushLoaded(page);
    EXPECT_EQ(page->title(), "Aggregated BEES Data");
    ASSERT_NE(page->chartView(), nullptr);
    EXPECT_EQ(page->chartView()->animationDuration(), 150);
    // Within a year group male comes before female, and a missing side is still read out as
    // "Missing" rather than skipped or given as -9.
    EXPECT_EQ(page->chartView()->accessibleLines(),
              QStringList({"Male, 3.25, Year 9", "Female, 0.50, Year 9", "Male, -2.50, Year 10",
                           "Female, Missing, Year 10"}));
}

}  // namespace
