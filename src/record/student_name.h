#pragma once
// How a student's name is written and compared. Every screen that hands on or matches a
// student name uses these, so all forms of one name find the same student.

#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>

#include "record/survey_response.h"

namespace student_name {

// Unicode NFC, trimmed at both ends, every run of whitespace made one space, lower-cased. Two names
// belong to the same student exactly when their normalised forms are equal.
QString normalised(const QString& name);

// The non-empty trimmed parts joined by one space (absent parts count as empty). This is
// the display name of the raw picker and the name it hands on. Whitespace inside a part
// stays as it is.
QString joined(OptionalText first, OptionalText middle, OptionalText last);

// normalised(joined(first, middle, last)): the name parts in compared form.
QString normalised(OptionalText first, OptionalText middle, OptionalText last);

// The raw picker's display name and the compared name of one answer row.
QString displayName(const SurveyResponse& r);
QString normalised(const SurveyResponse& r);

// A row's three names as pooled entries: equal texts share one entry, so rows' names are
// told apart by three pointers, without reading a text.
struct PooledNames {
    const PooledText* first;
    const PooledText* middle;
    const PooledText* last;
    friend bool operator==(const PooledNames&, const PooledNames&) = default;
};
struct PooledNamesHash {
    std::size_t operator()(const PooledNames& n) const {
        const std::hash<const void*> h;
        return h(n.first) ^ (h(n.middle) * 31) ^ (h(n.last) * 1000003);
    }
};
inline PooledNames pooledNames(const SurveyResponse& r) {
    return {r.entry(SurveyField::FirstName), r.entry(SurveyField::MiddleName),
            r.entry(SurveyField::LastName)};
}

// Whether answer rows and names belong to one student, as every screen that finds a
// student's rows compares them: normalised forms equal. Rows share their pooled texts, so
// the answer for one set of name texts is kept: a store of millions of rows holds a few
// thousand names. One thread at a time per matcher (copies are independent).
class Matcher {
public:
    explicit Matcher(const QString& name) : m_target(normalised(name)) {}
    bool operator()(const SurveyResponse& r) const {
        const Names key = pooledNames(r);
        if (m_hasLast && key == m_last) return m_lastResult;
        auto it = m_seen.find(key);
        if (it == m_seen.end()) it = m_seen.emplace(key, normalised(r) == m_target).first;
        m_last = key;
        m_hasLast = true;
        m_lastResult = it->second;
        return m_lastResult;
    }
    bool matchesName(const QString& name) const { return normalised(name) == m_target; }
    const QString& target() const { return m_target; }

private:
    using Names = PooledNames;
    using NamesHash = PooledNamesHash;
    QString m_target;
    mutable Names m_last{nullptr, nullptr, nullptr};
    mutable bool m_hasLast = false;
    mutable bool m_lastResult = false;
    mutable std::unordered_map<Names, bool, NamesHash> m_seen;
};

// The full name of the averaged dataset: first, middle and last joined by single spaces
// and trimmed at both ends only (no middle name leaves two spaces between the others).
QString fullName(const QString& first, const QString& middle, const QString& last);

}  // namespace student_name
