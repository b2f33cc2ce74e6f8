/*
 * Decides which survey rows belong to one child and gives each child an identity that recognises
 * its rows later. groupStudents() turns texts into small ids, joins names that lack a middle name,
 * groups rows by name and school, and splits a group by year group when its timeline does not fit
 * one child; only then does it pick the shown texts and the distinctions. Its keys come from the
 * same functions that matches() calls, so both must change together. Matcher remembers the answers
 * of matches().
 */
#include "record/student_identity.h"

#include <QHash>
#include <algorithm>
#include <utility>

#include "record/record_values.h"
#include "record/student_name.h"
#include "record/year_group.h"

namespace {

constexpr QChar kDot(u'\u00B7');

QString separator() { return QStringLiteral(" ") + kDot + QLatin1Char(' '); }

// Floor division: times before 1970 still fall into the earlier week.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // C++ division cuts towards zero, which would put instants just before the boundary at zero
    // into the later week: -1 / 7 is 0, and the correction makes it -1.
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The survey week of an instant, Monday to Sunday (1 January 1970 was a Thursday).
std::int64_t weekOf(const store::DateTime& t) {
    // The epoch's week began three days earlier, on Monday 29 December 1969, hence the shift:
    // Sunday 4 January 1970 is day 3, and (3 + 3) / 7 is week 0; Monday 5 January is day 4 and
    // gives week 1.
    constexpr std::int64_t kDay = 24LL * 3600 * 1000000;
    return floorDiv(t.microsSinceEpoch + 3 * kDay, 7 * kDay);
}

// "year 9" -> 9; none for a year group that is not a number ("Reception").
std::optional<long long> yearNumber(const QString& key) {
    // The key comes case-folded from yearKey(), so testing for lower-case "year" is enough.
    QString t = key;
    if (t.startsWith(QLatin1String("year"))) t = t.mid(4).trimmed();
    return record_values::parseWholeNumber(t);
}

// First and last word: a name with its middle name dropped.
QString coreOf(const QString& name, int* words) {
    // "jack lee king" gives "jack king" with 3 words; names of up to two words come back as they
    // are. The word count tells the callers whether a middle name was dropped.
    const QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    *words = static_cast<int>(parts.size());
    if (parts.size() <= 2) return name;
    return parts.front() + QLatin1Char(' ') + parts.back();
}

}  // namespace

// Fills the private fields of the identities groupStudents() makes.
struct StudentIdentityBuilder {
    static StudentIdentity make(QStringList names, std::optional<QString> schoolKey,
                                std::optional<QString> yearKey) {
        // The names are sorted because operator== compares the lists in order.
        StudentIdentity s;
        names.sort();
        s.m_names = std::move(names);
        s.m_schoolKey = std::move(schoolKey);
        s.m_yearKey = std::move(yearKey);
        return s;
    }
    static void setShown(StudentIdentity& s, QString name, QString school, QString year) {
        s.m_displayName = std::move(name);
        s.m_school = std::move(school);
        s.m_yearGroup = std::move(year);
    }
    static void setDistinction(StudentIdentity& s, QString text) {
        s.m_distinction = std::move(text);
    }
    // Only for identities made with a school key, as those of groupStudents() are; one from
    // named() has none, and reading it would be undefined.
    static const QString& schoolKeyOf(const StudentIdentity& s) { return *s.m_schoolKey; }
};

StudentIdentity StudentIdentity::named(const QString& name) {
    StudentIdentity s;
    // Both keys stay unset, so matches() compares the name alone.
    s.m_names = {student_name::normalised(name)};
    s.m_displayName = name;
    return s;
}

QString StudentIdentity::label() const {
    return m_distinction.isEmpty() ? m_displayName : m_displayName + separator() + m_distinction;
}

bool StudentIdentity::matches(const SurveyResponse& r) const {
    // An unset key skips its test, but a set key that is empty is a real condition: it accepts
    // only rows whose school or year group is missing.
    if (m_schoolKey && student_identity::schoolKey(r.school()) != *m_schoolKey) return false;
    if (m_yearKey && student_identity::yearKey(r.yearGroup()) != *m_yearKey) return false;
    return m_names.contains(student_name::normalised(r));
}

namespace student_identity {

QString schoolKey(OptionalText school) {
    if (!school.has_value()) return {};
    return school->trimmed().normalized(QString::NormalizationForm_C).toCaseFolded();
}

QString yearKey(OptionalText yearGroup) {
    const QString text = yearGroup.value_or(QString());
    if (year_group::isMissing(text)) return {};
    return year_group::title(text).simplified().toCaseFolded();
}

// Hashes addresses, not characters. Equal texts at different addresses only cost another matches()
// call, but the pooled texts must outlive the matcher: an address reused for another text would
// bring back the old answer.
std::size_t Matcher::TextsHash::operator()(const Texts& t) const {
    const std::hash<const void*> h;
    std::size_t out = 0;
    for (const PooledText* p : t.parts) out = out * 1000003 ^ h(p);
    return out;
}

bool Matcher::operator()(const SurveyResponse& r) const {
    const Texts key{{r.entry(SurveyField::FirstName), r.entry(SurveyField::MiddleName),
                     r.entry(SurveyField::LastName), r.entry(SurveyField::School),
                     r.entry(SurveyField::YearGroup)}};
    auto it = m_seen.find(key);
    if (it == m_seen.end()) it = m_seen.emplace(key, m_student.matches(r)).first;
    return it->second;
}

StudentGroups groupStudents(std::span<const SurveyResponse* const> rows) {
    StudentGroups out;
    // Null rows keep this value, as the loops over the rows below pass over them.
    out.owner.assign(rows.size(), kNoStudent);

    // Texts to small numbers, each text read once per set of pooled texts.
    QHash<QString, std::uint32_t> nameIds;
    std::vector<QString> names;
    std::vector<int> nameWords;
    std::vector<std::uint32_t> nameCore;
    QHash<QString, std::uint32_t> coreIds;
    QHash<QString, std::uint32_t> schoolIds;
    std::vector<QString> schools;
    QHash<QString, std::uint32_t> yearIds;
    std::vector<QString> years;  // "" (missing) is year 0
    std::vector<std::optional<long long>> yearNumbers;
    yearIds.insert(QString(), 0);
    years.emplace_back();
    yearNumbers.emplace_back();

    // Returns the id of a text; a new text gets the current size of the map. `added` must append
    // exactly one entry to each list indexed by that id, or ids and lists drift apart. Year 0 is
    // entered in the map and both lists above for the same reason.
    const auto idOf = [](QHash<QString, std::uint32_t>& ids, const QString& text, auto&& added) {
        auto it = ids.constFind(text);
        if (it != ids.constEnd()) return *it;
        const auto id = static_cast<std::uint32_t>(ids.size());
        ids.insert(text, id);
        added(text);
        return id;
    };

    struct RowKeys {
        std::uint32_t name;
        std::uint32_t school;
    };
    struct NameTexts {
        const PooledText* parts[4];
        bool operator==(const NameTexts& o) const {
            return std::equal(std::begin(parts), std::end(parts), std::begin(o.parts));
        }
    };
    struct NameTextsHash {
        std::size_t operator()(const NameTexts& t) const {
            const std::hash<const void*> h;
            std::size_t mixed = 0;
            for (const PooledText* p : t.parts) mixed = mixed * 1000003 ^ h(p);
            return mixed;
        }
    };
    // Rows sharing pooled texts share these addresses, so names and schools are normalised once
    // per combination, not per row. The year group has its own map, since including it would
    // multiply the combinations.
    std::unordered_map<NameTexts, RowKeys, NameTextsHash> keysOfTexts;
    std::unordered_map<const PooledText*, std::uint32_t> yearOfText;
    std::vector<RowKeys> rowKeys(rows.size());
    std::vector<std::uint32_t> rowYear(rows.size(), 0);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SurveyResponse* r = rows[i];
        if (r == nullptr) continue;
        const NameTexts texts{{r->entry(SurveyField::FirstName), r->entry(SurveyField::MiddleName),
                               r->entry(SurveyField::LastName), r->entry(SurveyField::School)}};
        auto found = keysOfTexts.find(texts);
        if (found == keysOfTexts.end()) {
            const QString name = student_name::normalised(*r);
            const std::uint32_t nameId = idOf(nameIds, name, [&](const QString& n) {
                int words = 0;
                const QString core = coreOf(n, &words);
                names.push_back(n);
                nameWords.push_back(words);
                nameCore.push_back(idOf(coreIds, core, [](const QString&) {}));
            });
            const std::uint32_t schoolId = idOf(schoolIds, schoolKey(r->school()),
                                                [&](const QString& s) { schools.push_back(s); });
            found = keysOfTexts.emplace(texts, RowKeys{nameId, schoolId}).first;
        }
        rowKeys[i] = found->second;
        const PooledText* yearText = r->entry(SurveyField::YearGroup);
        auto year = yearOfText.find(yearText);
        if (year == yearOfText.end()) {
            const QString key = yearKey(r->yearGroup());
            const std::uint32_t id = idOf(yearIds, key, [&](const QString& k) {
                years.push_back(k);
                yearNumbers.push_back(yearNumber(k));
            });
            year = yearOfText.emplace(yearText, id).first;
        }
        rowYear[i] = year->second;
    }

    // Families: one core name at one school. A name without the middle name joins the
    // only form that has one; with two middle names it cannot tell, and stays apart.
    const auto familyKey = [&](std::uint32_t name, std::uint32_t school) {
        return (static_cast<std::uint64_t>(nameCore[name]) << 32) | school;
    };
    // Collects the distinct names with a middle name in each family. This has to finish over all
    // rows before resolvedName() is used, since a later row may bring a second one.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> longNamesOf;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == nullptr) continue;
        const RowKeys k = rowKeys[i];
        if (nameWords[k.name] <= 2) continue;
        auto& longs = longNamesOf[familyKey(k.name, k.school)];
        if (std::find(longs.begin(), longs.end(), k.name) == longs.end()) longs.push_back(k.name);
    }
    // With "jack king" and "jack lee king" at one school, the short name resolves to the long one.
    // If "jack paul king" appears there too, the list holds two names and the short one resolves
    // to itself.
    const auto resolvedName = [&](RowKeys k) {
        if (nameWords[k.name] > 2) return k.name;
        const auto it = longNamesOf.find(familyKey(k.name, k.school));
        return it != longNamesOf.end() && it->second.size() == 1 ? it->second.front() : k.name;
    };

    // Name groups: one resolved name at one school, rows in order of first appearance.
    std::unordered_map<std::uint64_t, std::uint32_t> groupOf;
    std::vector<std::vector<std::uint32_t>> groupRows;
    std::vector<std::uint64_t> groupKeys;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == nullptr) continue;
        const std::uint64_t key =
            (static_cast<std::uint64_t>(resolvedName(rowKeys[i])) << 32) | rowKeys[i].school;
        auto [it, added] = groupOf.emplace(key, static_cast<std::uint32_t>(groupRows.size()));
        if (added) {
            groupRows.emplace_back();
            groupKeys.push_back(key);
        }
        groupRows[it->second].push_back(static_cast<std::uint32_t>(i));
    }

    const auto timeOf = [&](std::uint32_t i) { return rows[i]->responseTime().microsSinceEpoch; };
    for (std::size_t g = 0; g < groupRows.size(); ++g) {
        // A copy, because both orders are needed: by time for the year group test and the shown
        // texts, by row for numbering the students. The stable sort keeps rows of equal time in
        // row order.
        std::vector<std::uint32_t> inTime = groupRows[g];
        std::stable_sort(inTime.begin(), inTime.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return timeOf(a) < timeOf(b); });
        // One child: each change of year group moves up, and never within one survey week.
        bool oneChild = true;
        std::uint32_t lastYear = 0;
        std::int64_t lastWeek = 0;
        for (const std::uint32_t i : inTime) {
            const std::uint32_t y = rowYear[i];
            // A row without a year group neither supports nor breaks the reading as one child.
            if (y == 0) continue;
            const std::int64_t week = weekOf(rows[i]->responseTime());
            if (lastYear != 0 && y != lastYear) {
                const auto& from = yearNumbers[lastYear];
                const auto& to = yearNumbers[y];
                // Year 7 and then year 8 in a later week is one child; both in one week, or year 9
                // before year 7, is not. A year group without a number cannot be ordered, so a
                // change to or from it splits the group. Comparing with the previous row is
                // enough, since rows of one week are adjacent in time order.
                if (week == lastWeek || !from || !to || *to < *from) {
                    oneChild = false;
                    break;
                }
            }
            lastYear = y;
            lastWeek = week;
        }

        const std::uint32_t nameId = static_cast<std::uint32_t>(groupKeys[g] >> 32);
        const std::uint32_t schoolId = static_cast<std::uint32_t>(groupKeys[g] & 0xFFFFFFFFu);
        QStringList groupNames{names[nameId]};
        // Adds the short names that resolve to this long one. Without them matches() would refuse
        // rows that are given to this student here.
        for (std::uint32_t n = 0; n < names.size(); ++n)
            if (n != nameId && nameWords[n] <= 2 && nameCore[n] == nameCore[nameId] &&
                nameWords[nameId] > 2)
                if (resolvedName({n, schoolId}) == nameId) groupNames << names[n];

        // Students of this group in order of first appearance; rows told apart by year
        // group when the group is more than one child.
        std::unordered_map<std::uint32_t, std::uint32_t> studentOfYear;
        for (const std::uint32_t i : groupRows[g]) {
            // One child has the single entry 0. Otherwise each year group makes a student, and
            // rows with no year group form one of their own under 0.
            const std::uint32_t y = oneChild ? 0 : rowYear[i];
            auto [it, added] =
                studentOfYear.emplace(y, static_cast<std::uint32_t>(out.students.size()));
            if (added) {
                // One child gets no year key, so matches() follows it through later year groups;
                // namesakes are tied to theirs, where an empty key means no year group.
                out.students.push_back(StudentIdentityBuilder::make(
                    groupNames, schools[schoolId],
                    oneChild ? std::nullopt : std::optional<QString>(years[y])));
            }
            out.owner[i] = it->second;
        }
        // What each student shows: the name of the latest row with the fullest name, the
        // school and year group of the latest row that has one.
        for (const auto& [y, student] : studentOfYear) {
            const SurveyResponse* named = nullptr;
            // Starting at -1 lets the student's first row set `named`, even with a name of no
            // words; each student has at least one row, so the pointer is not null when read
            // below.
            int namedWords = -1;
            const SurveyResponse* withSchool = nullptr;
            const SurveyResponse* withYear = nullptr;
            for (const std::uint32_t i : inTime) {
                if (out.owner[i] != student) continue;
                const SurveyResponse* r = rows[i];
                // Going in time order, `>=` lets a later row win a tie, while a shorter later name
                // does not replace a fuller one.
                if (const int words = nameWords[rowKeys[i].name]; words >= namedWords) {
                    named = r;
                    namedWords = words;
                }
                if (!r->school().value_or(QString()).trimmed().isEmpty()) withSchool = r;
                if (rowYear[i] != 0) withYear = r;
            }
            StudentIdentityBuilder::setShown(
                out.students[student], student_name::displayName(*named),
                withSchool ? withSchool->school()->trimmed() : QString(),
                withYear ? withYear->yearGroup()->trimmed() : QString());
        }
    }

    // Students who share a displayed name say what tells them apart: the year group, and
    // the school where the schools differ.
    QHash<QString, std::vector<std::uint32_t>> byShownName;
    // Runs after all groups, because it compares shown names across them and reads the school and
    // year group that setShown() stored.
    for (std::uint32_t s = 0; s < out.students.size(); ++s)
        byShownName[student_name::normalised(out.students[s].displayName())].push_back(s);
    for (const auto& same : std::as_const(byShownName)) {
        if (same.size() < 2) continue;
        bool schoolsDiffer = false;
        for (const std::uint32_t s : same)
            schoolsDiffer |= StudentIdentityBuilder::schoolKeyOf(out.students[s]) !=
                             StudentIdentityBuilder::schoolKeyOf(out.students[same.front()]);
        for (const std::uint32_t s : same) {
            StudentIdentity& student = out.students[s];
            // Once two schools occur under a name, every student of that name shows the school
            // part, those without one as "No school".
            QString text = year_group::title(student.yearGroup());
            if (schoolsDiffer)
                text += separator() + (student.school().isEmpty() ? QStringLiteral("No school")
                                                                  : student.school());
            StudentIdentityBuilder::setDistinction(student, text);
        }
    }
    return out;
}

}  // namespace student_identity
