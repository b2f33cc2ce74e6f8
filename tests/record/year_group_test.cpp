// The order and names of year groups on the screens that group students by year.
#include "record/year_group.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>

namespace {

TEST(YearGroup, NumbersInOrderThenTextsThenNoYearGroup) {
    // Shuffled input, as a box hands out text keys ("10" before "7").
    QStringList years{"Unknown", "12", "Year 9", "10", "",   "7",  "b",
                      " 8 ",     "+9", "A",      "8",  "  ", "-1", "a"};
    std::stable_sort(years.begin(), years.end(), [](const QString& x, const QString& y) {
        return year_group::compare(x, y) < 0;
    });
    // "Year 9" is the year 9, after "+9" by its text, before "Year 12".
    EXPECT_EQ(years, (QStringList{"-1", "7", " 8 ", "8", "+9", "Year 9", "10", "12", "A", "a", "b",
                                  "", "  ", "Unknown"}));
}

TEST(YearGroup, TitlesNameAMissingYearGroup) {
    const std::pair<const char*, const char*> cases[] = {
        {"7", "Year 7"},        {" 9 ", "Year 9"},       {"Year 9", "Year 9"},
        {"year 10", "year 10"}, {"Year10", "Year10"},    {"Yearbook", "Year Yearbook"},
        {"", "No year group"},  {"  ", "No year group"}, {"Unknown", "No year group"},
    };
    for (const auto& [text, title] : cases)
        EXPECT_EQ(year_group::title(QString::fromUtf8(text)), QString::fromUtf8(title)) << text;
}

}  // namespace
