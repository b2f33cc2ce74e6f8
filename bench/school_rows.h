/*
 * Fills the survey box student by student from one fixed-seed generator that `beesOf` shares with
 * the answers, so a callback that draws more or fewer numbers shifts the answers after it.
 */
#pragma once
// A large school's answer rows for the benchmarks of the student screens: every student
// answers the 14 questions at each weekly sitting, and `beesOf` gives each sitting's score.
// The rows go straight into the surveyResponses box, in batches.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "operations/app_store.h"
#include "record/survey_response.h"

namespace bench {

using BeesOf = std::function<std::int64_t(int student, int occasion, std::mt19937& rng)>;

inline void addSchoolRows(int students, int occasions, const BeesOf& beesOf) {
    const char* answers[] = {"Not at all", "A little bit", "Quite a bit", "A lot"};
    const char* firstNames[] = {"Anna", "Ben", "Chloe", "Daniel", "Ella", "Finn"};
    const char* lastNames[] = {"Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson", "Wright"};
    std::mt19937 rng(42);
    std::vector<store::Value> batch;
    for (int s = 0; s < students; ++s) {
        for (int o = 0; o < occasions; ++o) {
            // Sittings lie 7 * 86400 = 604,800 seconds apart, so occasion 2 starts 1,209,600
            // seconds after occasion 0. The question number then adds a second each, which gives
            // the 14 rows of a sitting different times.
            const std::int64_t base = (1704704400LL + o * 7 * 86400LL) * 1000000LL;
            const std::int64_t bees = beesOf(s, o, rng);
            for (int q = 1; q <= 14; ++q) {
                SurveyResponseFields r;
                r.questionId = QString::number(q);
                r.answer = QString::fromLatin1(answers[rng() % 4]);
                r.school = QStringLiteral("Hill School");
                r.yearGroup = QString::number(7 + s % 7);
                r.firstName = QString::fromLatin1(firstNames[s % 6]);
                r.middleName = s % 3 ? QStringLiteral("M%1").arg(s) : QString();
                // The student number keeps names apart once the lists repeat. Student 1 becomes
                // "Ben M1 Jones-1", which student_views_bench.cpp looks up, so the two must change
                // together.
                r.lastName = QStringLiteral("%1-%2").arg(QLatin1String(lastNames[s % 7])).arg(s);
                r.sex = s % 2 ? QStringLiteral("Male") : QStringLiteral("Female");
                r.beesScore = bees;
                r.responseTime = {base + q * 1000000LL, true};
                r.responseTimeType = QStringLiteral("Submitted");
                batch.emplace_back(store::RecordPtr(std::make_shared<SurveyResponse>(r)));
            }
        }
        // Checked between students, so a batch can pass the limit: at 280 rows a student it goes
        // out at 50,120. The exchange leaves an empty vector to refill.
        if (batch.size() > 50000) surveyBox().addAll(std::exchange(batch, {}));
    }
    surveyBox().addAll(std::move(batch));
}

}  // namespace bench
