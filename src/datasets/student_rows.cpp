#include "datasets/student_rows.h"

#include <QDateTime>
#include <QHash>
#include <QTime>
#include <unordered_map>

#include "record/student_name.h"
#include "record/value_text.h"

namespace student_rows {

namespace {

// Floor division: times before 1970 still fall into the earlier millisecond/second.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

QString formatDate(const store::DateTime& t) {
    const QDate d = valuetext::toQDateTime(t).date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString occasionText(const store::DateTime& t) {
    // Cut to whole seconds before reading the calendar fields.
    const std::int64_t seconds = floorDiv(t.microsSinceEpoch, 1000000);
    const QDateTime dt =
        QDateTime::fromMSecsSinceEpoch(seconds * 1000, t.isUtc ? Qt::UTC : Qt::LocalTime);
    const QDate d = dt.date();
    const QTime tm = dt.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             tm.hour(), tm.minute(), tm.second());
}

void sortByResponseTime(std::vector<SurveyResponsePtr>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a->responseTime().microsSinceEpoch < b->responseTime().microsSinceEpoch;
    });
}

std::vector<SurveyResponsePtr> uniqueOccasions(const std::vector<SurveyResponsePtr>& rows) {
    std::vector<SurveyResponsePtr> kept;
    QSet<QString> seen;
    for (const auto& row : rows) {
        const QString text = occasionText(row->responseTime());
        if (seen.contains(text)) continue;
        seen.insert(text);
        kept.push_back(row);
    }
    // Already ascending when `rows` is; sorting again keeps the contract for local times
    // whose wall-clock text repeats around a clock change.
    sortByResponseTime(kept);
    return kept;
}

QDate DayReader::dayOf(const store::DateTime& t) {
    const std::int64_t ms = floorDiv(t.microsSinceEpoch, 1000);
    Day& last = t.isUtc ? m_utc : m_local;
    if (ms >= last.firstMs && ms <= last.lastMs) return last.date;
    const Qt::TimeSpec spec = t.isUtc ? Qt::UTC : Qt::LocalTime;
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms, spec).date();
    const std::int64_t first = date.startOfDay(spec).toMSecsSinceEpoch();
    const std::int64_t lastMs = date.endOfDay(spec).toMSecsSinceEpoch();
    // Only a plain 24-hour day is remembered: in a day with a clock change every time is
    // read on its own.
    constexpr std::int64_t kDayMs = 24 * 3600 * 1000;
    if (lastMs - first == kDayMs - 1 && first <= ms && ms <= lastMs)
        last = {first, lastMs, date};
    else
        last = {};
    return date;
}

std::vector<SurveyResponsePtr> studentRows(const std::vector<store::Value>& values,
                                           const QString& name,
                                           const std::function<bool(const SurveyResponse&)>& keep) {
    const student_name::Matcher sameStudent(name);
    std::vector<SurveyResponsePtr> rows;
    for (const auto& v : values) {
        const auto* r = v.ifRecord<SurveyResponse>();
        // The cheap test first: normalising a name allocates.
        if (r == nullptr || !keep(*r) || !sameStudent(*r)) continue;
        rows.push_back(std::static_pointer_cast<const SurveyResponse>(v.asRecord()));
    }
    sortByResponseTime(rows);
    return rows;
}

bool hasBeesScore(const SurveyResponse& r) { return r.beesScore().has_value(); }

namespace {

// The name parts of a row by identity: rows share their interned texts, so the parts of
// one student are usually the same objects and their normalised name is made once.
struct NameParts {
    const QString* first;
    const QString* middle;
    const QString* last;
    bool operator==(const NameParts&) const = default;
};

struct NamePartsHash {
    std::size_t operator()(const NameParts& p) const {
        const std::hash<const void*> h;
        return h(p.first) ^ (h(p.middle) * 31) ^ (h(p.last) * 1000003);
    }
};

const QString* partOf(OptionalText t) { return t.has_value() ? &*t : nullptr; }

}  // namespace

StudentRows rowsByStudent(const std::vector<store::Value>& values) {
    std::unordered_map<NameParts, std::uint32_t, NamePartsHash> byParts;
    QHash<QString, std::uint32_t> byKey;
    StudentRows out;
    // First the student of every row, then the rows placed student by student: exact sizes,
    // so a large school's grouping allocates a few arrays instead of one per student.
    constexpr std::uint32_t kNotARow = UINT32_MAX;
    std::vector<std::uint32_t> owner(values.size(), kNotARow);
    std::vector<std::size_t> counts;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto* r = values[i].ifRecord<SurveyResponse>();
        if (r == nullptr) continue;
        const NameParts parts{partOf(r->firstName()), partOf(r->middleName()),
                              partOf(r->lastName())};
        auto found = byParts.find(parts);
        if (found == byParts.end()) {
            const QString key = student_name::normalised(*r);
            auto slot = byKey.constFind(key);
            std::uint32_t at = 0;
            if (slot == byKey.constEnd()) {
                at = static_cast<std::uint32_t>(out.keys.size());
                byKey.insert(key, at);
                out.keys.push_back(key);
                counts.push_back(0);
            } else {
                at = *slot;
            }
            found = byParts.emplace(parts, at).first;
        }
        owner[i] = found->second;
        ++counts[found->second];
    }
    out.starts.resize(out.keys.size() + 1);
    for (std::size_t s = 0; s < counts.size(); ++s) out.starts[s + 1] = out.starts[s] + counts[s];
    out.rows.resize(out.starts.back());
    std::vector<std::size_t> next(out.starts.begin(), out.starts.end() - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (owner[i] == kNotARow) continue;
        out.rows[next[owner[i]]++] = values[i].ifRecord<SurveyResponse>();
    }
    for (std::size_t s = 0; s < out.students(); ++s) {
        const auto begin = out.rows.begin() + static_cast<std::ptrdiff_t>(out.starts[s]);
        const auto end = out.rows.begin() + static_cast<std::ptrdiff_t>(out.starts[s + 1]);
        std::stable_sort(begin, end, [](const SurveyResponse* a, const SurveyResponse* b) {
            return a->responseTime().microsSinceEpoch < b->responseTime().microsSinceEpoch;
        });
    }
    return out;
}

}  // namespace student_rows
