// The one name rule: every form a screen hands on finds the same student.
#include "record/student_name.h"

#include <gtest/gtest.h>

namespace {

using std::nullopt;
using Opt = std::optional<QString>;

// Runs of white space count as one space whatever they are made of: in "Anna\tMarie\n Smith" the
// tab becomes one space and so does the line feed with the space after it. A text of spaces alone
// ends up empty, the same as no name at all.
TEST(StudentName, NormalisedTextTrimsCollapsesAndLowerCases) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Anna Smith", "anna smith"},
        {"  Anna   SMITH  ", "anna smith"},
        {"Anna  Smith", "anna smith"},  // the averaged full name without a middle name
        {"Anna\tMarie\n Smith", "anna marie smith"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(student_name::normalised(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.in;
    }
}

// Each part is trimmed first, and a part that is null or empty after that adds neither text nor
// separator, so " Anna ", "  " and "Smith " join as "Anna Smith" with one space. Only the
// normalised form then collapses inner runs and lowers the case, which is why every row has two
// results.
TEST(StudentName, PartsJoinTrimmedNonEmptyPartsAndNormalise) {
    const struct {
        Opt first, middle, last;
        const char* joined;
        const char* normalised;
    } cases[] = {
        {QStringLiteral("Anna"), nullopt, QStringLiteral("Smith"), "Anna Smith", "anna smith"},
        {QStringLiteral("Anna"), QStringLiteral(""), QStringLiteral("Smith"), "Anna Smith",
         "anna smith"},
        {QStringLiteral(" Anna "), QStringLiteral("  "), QStringLiteral("Smith "), "Anna Smith",
         "anna smith"},
        // A split over other fields gives the same name.
        {QStringLiteral("Anna Marie"), nullopt, QStringLiteral("Smith"), "Anna Marie Smith",
         "anna marie smith"},
        {QStringLiteral("Anna"), QStringLiteral("Marie"), QStringLiteral("Smith"),
         "Anna Marie Smith", "anna marie smith"},
        // Inner whitespace of a part stays in the display form only.
        {QStringLiteral("Anna  Marie"), nullopt, QStringLiteral("Smith"), "Anna  Marie Smith",
         "anna marie smith"},
        {nullopt, nullopt, nullopt, "", ""},
        {QStringLiteral(""), QStringLiteral(" "), nullopt, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(student_name::joined(c.first, c.middle, c.last), QString::fromUtf8(c.joined));
        EXPECT_EQ(student_name::normalised(c.first, c.middle, c.last),
                  QString::fromUtf8(c.normalised));
    }
}

// An empty middle name still brings its separator, so "Anna" + " " + "" + " " + "Smith" has two
// spaces. Code that compares this form directly with a joined name would miss the student; both
// must be normalised first.
TEST(StudentName, FullNameKeepsTwoSpacesWithoutMiddleName) {
    EXPECT_EQ(student_name::fullName(QStringLiteral("Anna"), QString(), QStringLiteral("Smith")),
              QStringLiteral("Anna  Smith"));
    EXPECT_EQ(student_name::fullName(QStringLiteral("Anna"), QStringLiteral("Marie"),
                                     QStringLiteral("Smith")),
              QStringLiteral("Anna Marie Smith"));
    // Separators at the ends do not stay: a last name alone has no leading spaces.
    EXPECT_EQ(student_name::fullName(QString(), QString(), QStringLiteral("Smith")),
              QStringLiteral("Smith"));
    // QString compares null and empty as equal, so this accepts either.
    EXPECT_EQ(student_name::fullName(QString(), QString(), QString()), QString());
    // Every form handed on normalises alike.
    EXPECT_EQ(student_name::normalised(student_name::fullName(QStringLiteral("Anna"), QString(),
                                                              QStringLiteral("Smith"))),
              student_name::normalised(Opt(QStringLiteral("Anna")), nullopt,
                                       Opt(QStringLiteral("Smith"))));
}

}  // namespace
