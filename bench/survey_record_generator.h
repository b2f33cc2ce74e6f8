/*
 * Yields an endless, repeatable stream of survey answers, one store value per call. The
 * constructor draws a fixed pool of students, and each next() works out student, question and week
 * from a running row count. Answers, scores and time jitter come from a second random engine that
 * moves on with every call, so a given row comes out the same only when all rows before it were
 * generated too.
 */
#pragma once
// Survey records made up for the store's benchmarks, without going through CSV: a few
// schools, year groups 7 to 13, both sexes, about 1,500 students, fourteen questions per
// occasion with one of the four answers, BEES on part of the rows.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "record/survey_response.h"
#include "store/store.h"

namespace bench {

struct Student {
    QString school, yearGroup, first, middle, last, sex;
    // Decides whether middle is used; middle itself is filled in either way.
    bool hasMiddle;
};

class RecordGenerator {
public:
    RecordGenerator() {
        const char* schools[] = {"Northfield Academy", "Riverside Community College",
                                 "St Brendan's High School", "Hollybank School"};
        const char* firsts[] = {"Amelia", "Oliver",   "Isla",  "George", "Ava",    "Harry",
                                "Mia",    "Noah",     "Ivy",   "Jack",   "Freya",  "Leo",
                                "Lily",   "Arthur",   "Grace", "Oscar",  "Sophia", "Charlie",
                                "Evie",   "Theo",     "Ella",  "Alfie",  "Poppy",  "Jacob",
                                "Rosie",  "Muhammad", "Zara",  "Finley", "Chloe",  "Reuben"};
        const char* lasts[] = {"Smith",   "Jones",   "Taylor",  "Brown",    "Williams",  "Wilson",
                               "Johnson", "Davies",  "Patel",   "Robinson", "Wright",    "Thompson",
                               "Evans",   "Walker",  "White",   "Roberts",  "Green",     "Hall",
                               "Wood",    "Jackson", "Clarke",  "Khan",     "Lewis",     "Harris",
                               "Martin",  "Cooper",  "Hill",    "Ward",     "Morris",    "Moore",
                               "Clark",   "Lee",     "King",    "Baker",    "Harrison",  "Morgan",
                               "Allen",   "James",   "Scott",   "Phillips", "Watson",    "Davis",
                               "Parker",  "Price",   "Bennett", "Young",    "Griffiths", "Mitchell",
                               "Kelly",   "Cook"};
        const char* middles[] = {"Rose", "James", "Grace", "John", "May", "Lee", "Ann", "Mae"};
        // A fixed seed and plain remainders give the same students in every run; adding or
        // reordering draws in the loop changes all later ones.
        std::mt19937 rng(7);
        for (int i = 0; i < 1500; ++i) {
            Student s;
            s.school = schools[rng() % 4];
            s.yearGroup = QString::number(7 + static_cast<int>(rng() % 7));
            // The first name changes with each student and the last name every 30, so the 30 x 50
            // pairs make 1,500 distinct names: student 31 is Oliver Jones.
            s.first = firsts[i % 30];
            s.last = lasts[(i / 30) % 50];
            s.hasMiddle = rng() % 3 == 0;
            // Drawn even when hasMiddle is false, so that each student takes five draws.
            s.middle = middles[rng() % 8];
            s.sex = rng() % 2 ? QStringLiteral("Female") : QStringLiteral("Male");
            m_students.push_back(s);
        }
        for (int q = 1; q <= 14; ++q) m_questions.push_back(QString::number(q));
    }

    store::Value next() {
        // Questions vary fastest, then students, then weeks. Row 21,015 gives question index 1 and
        // occasionRow 1,501, hence student 1 in occasion 1.
        const int question = static_cast<int>(m_row % 14);
        const std::size_t occasionRow = m_row / 14;
        const Student& st = m_students[occasionRow % m_students.size()];
        const std::int64_t occasion = static_cast<std::int64_t>(occasionRow / m_students.size());
        SurveyResponseFields r;
        r.questionId = m_questions[static_cast<std::size_t>(question)];
        r.answer = m_answers[m_rng() % 4];
        r.school = st.school;
        r.yearGroup = st.yearGroup;
        r.firstName = st.first;
        if (st.hasMiddle) r.middleName = st.middle;
        r.lastName = st.last;
        r.sex = st.sex;
        // The cast comes before the subtraction because the draw is unsigned; scores run from -9
        // to 9. Rows without a score skip the second draw.
        if (m_rng() % 2) r.beesScore = static_cast<std::int64_t>(m_rng() % 19) - 9;
        const std::int64_t start = 1704700800000;  // 2024-01-08
        // Weeks are 7 days apart, students 20 s and questions 1.5 s, plus under 1 s of jitter. One
        // student's times always rise, but the last answer, up to 20,499 ms in, may fall after the
        // next student's first.
        const std::int64_t ms = start + occasion * 7 * 86400000LL +
                                static_cast<std::int64_t>(occasionRow % m_students.size()) * 20000 +
                                question * 1500 + static_cast<std::int64_t>(m_rng() % 1000);
        // Milliseconds become microseconds here.
        r.responseTime = store::DateTime{ms * 1000, true};
        r.responseTimeType = m_timeType;
        ++m_row;
        return store::Value(store::RecordPtr(std::make_shared<SurveyResponse>(r)));
    }

private:
    std::vector<Student> m_students;
    // Built once, so that rows share the strings' data instead of formatting the number each time.
    std::vector<QString> m_questions;
    const QString m_answers[4] = {"Not at all", "A little bit", "Quite a bit", "A lot"};
    const QString m_timeType = QStringLiteral("UTC");
    std::mt19937 m_rng{11};
    std::size_t m_row = 0;
};

}  // namespace bench
