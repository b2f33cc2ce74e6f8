#pragma once
// Who one student is: the one rule every screen that handles a single student follows.
//
// Rows belong to one student when
// - their names are equal in normalised form (student_name::normalised, after Unicode NFC),
//   a name without the middle name joining the one form that has it;
// - their schools are equal (trimmed, case-insensitive; a blank school matches only blank);
// - their year groups fit one child: one at a time, moving up over time. When one name and
//   school show two year groups in the same survey week, or year groups that go back, these
//   are namesakes, told apart by year group.
//
// groupStudents() decides this over all rows at once; the identity it hands out then tells
// a row of the student on its own (matches()), so a screen given an identity reads only that
// child's rows.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "record/survey_response.h"

class StudentIdentity {
public:
    StudentIdentity() = default;
    // Every row whose name normalises like `name`, at any school, in any year group: a name
    // handed on by the screens over the averaged dataset, which combines namesakes. The name
    // is shown as given.
    static StudentIdentity named(const QString& name);

    // "Jack King": the student's name as the pickers write it.
    const QString& displayName() const { return m_displayName; }
    // What tells the student apart from others of the same displayed name ("Year 7",
    // "Year 9 · Hill School"); empty when no other student shares it.
    const QString& distinction() const { return m_distinction; }
    // The name with its distinction: "Jack King · Year 7", or "Jack King".
    QString label() const;
    // The school and year group as the student's latest row gives them (trimmed; may be empty).
    const QString& school() const { return m_school; }
    const QString& yearGroup() const { return m_yearGroup; }

    // Whether the name alone identifies the rows (named()).
    bool byNameOnly() const { return !m_schoolKey.has_value(); }

    bool matches(const SurveyResponse& r) const;

    // The same student: equal names, school and year group rule (display texts aside).
    friend bool operator==(const StudentIdentity& a, const StudentIdentity& b) {
        return a.m_names == b.m_names && a.m_schoolKey == b.m_schoolKey &&
               a.m_yearKey == b.m_yearKey;
    }

private:
    friend struct StudentIdentityBuilder;

    QStringList m_names;                 // normalised names, sorted
    std::optional<QString> m_schoolKey;  // none: any school
    std::optional<QString> m_yearKey;    // none: any year group; "" no year group
    QString m_displayName;
    QString m_distinction;
    QString m_school;
    QString m_yearGroup;
};

namespace student_identity {

// The compared forms: the school trimmed and case-folded (NFC); the year group as its title
// reads ("7", " 7" and "Year 7" are one), case-folded, "" when missing.
QString schoolKey(OptionalText school);
QString yearKey(OptionalText yearGroup);

// The rows of every student: `owner[i]` is the student of rows[i] (kNoStudent for a null row),
// students in order of first appearance. Rows may come in any order.
inline constexpr std::uint32_t kNoStudent = UINT32_MAX;
struct StudentGroups {
    std::vector<StudentIdentity> students;
    std::vector<std::uint32_t> owner;
};
StudentGroups groupStudents(std::span<const SurveyResponse* const> rows);

// Tells rows of one identity apart quickly: rows share their pooled texts, so the answer for
// one set of name, school and year group texts is kept. One thread at a time per matcher.
class Matcher {
public:
    explicit Matcher(StudentIdentity student) : m_student(std::move(student)) {}
    bool operator()(const SurveyResponse& r) const;
    const StudentIdentity& student() const { return m_student; }

private:
    struct Texts {
        const PooledText* parts[5];
        friend bool operator==(const Texts& a, const Texts& b) {
            for (int i = 0; i < 5; ++i)
                if (a.parts[i] != b.parts[i]) return false;
            return true;
        }
    };
    struct TextsHash {
        std::size_t operator()(const Texts& t) const;
    };
    StudentIdentity m_student;
    mutable std::unordered_map<Texts, bool, TextsHash> m_seen;
};

}  // namespace student_identity
