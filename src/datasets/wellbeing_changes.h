#pragma once
// Who needs a follow-up now: for every student with a BEES score, the latest sitting
// against the previous one and the run of low sittings that ends with the latest. The
// students and their sittings are found exactly as the wellbeing chart (MyEmoPage) finds
// them: student_rows::rowsByStudent, student_rows::hasBeesScore, student_rows::uniqueSittings.
//
// Everything here is pure and safe on a snapshot off the UI thread.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "record/student_identity.h"
#include "record/survey_response.h"
#include "store/value.h"

namespace wellbeing_changes {

inline constexpr const char* kFileName = "wellbeing_changes.csv";
inline constexpr int kDefaultFall = 3;
inline constexpr int kDefaultLowRun = 1;
// A score below this is in the low band.
inline constexpr std::int64_t kLowBandBelow = -1;

struct Sitting {
    std::int64_t score = 0;
    store::DateTime time;  // of the row that gives the score (the sitting's earliest scored row)
};

struct StudentChange {
    QString name;  // the student's label, as the pickers show it ("Jack King · Year 7")
    StudentIdentity student;
    std::optional<QString> yearGroup;  // of the latest row (any row, scored or not)
    std::optional<QString> sex;
    int sittings = 0;
    Sitting latest;
    std::optional<Sitting> previous;
    int lowRun = 0;  // sittings in a row, ending with the latest, whose score is low

    // Latest minus previous; none with a single sitting.
    std::optional<std::int64_t> change() const {
        if (!previous) return std::nullopt;
        return latest.score - previous->score;
    }
};

// What puts a student on the list: a fall of at least `fall` points since the previous
// sitting, or `lowRun` low sittings in a row ending with the latest.
struct Criteria {
    int fall = kDefaultFall;
    int lowRun = kDefaultLowRun;
};

// The facts of one student from all of their rows (ascending by response time, as
// student_rows::studentRows gives them); none when no row carries a score.
std::optional<StudentChange> changeOf(const StudentIdentity& student,
                                      std::span<const SurveyResponse* const> rows);
std::optional<StudentChange> changeOf(const StudentIdentity& student,
                                      const std::vector<SurveyResponsePtr>& rows);

// Every student with a score, in order of first appearance in `values`.
std::vector<StudentChange> computeChanges(const std::vector<store::Value>& values);

bool fellEnough(const StudentChange& s, const Criteria& c);
bool lowLongEnough(const StudentChange& s, const Criteria& c);
inline bool isListed(const StudentChange& s, const Criteria& c) {
    return fellEnough(s, c) || lowLongEnough(s, c);
}

// The students the criteria list, in list order: those that fell enough by their change
// (largest fall first), then those listed only as low by their run (longest first), then
// by name.
std::vector<const StudentChange*> listed(const std::vector<StudentChange>& all, const Criteria& c);

// Why a student is listed: "fell 7", "low 3 times in a row" (or "low at the latest
// sitting" for one), or both joined by ", ".
QString reasonText(const StudentChange& s, const Criteria& c);

// "41 students need a follow-up: Year 7: 5, Year 8: 9" (year groups in year order),
// "1 student needs a follow-up: …" or "No student needs a follow-up.".
QString summaryText(const std::vector<const StudentChange*>& students);

// "2 on 5/3/2024 → -6 on 19/3/2024" (only the latest part with a single sitting).
QString scoresText(const StudentChange& s);
// "-8", "+2", "0", or "" without a previous sitting.
QString changeText(const StudentChange& s);

// The CSV text of the given students (header first): dates in ISO 8601 (2024-06-24), year
// groups as the screens name them ("Year 9", "No year group").
std::string csvText(const std::vector<const StudentChange*>& students, const Criteria& c);

}  // namespace wellbeing_changes
