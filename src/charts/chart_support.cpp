#include "charts/chart_support.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "datasets/data_by_name.h"
#include "record/student_name.h"

namespace chart {

namespace {

// Floor division: times before 1970 still fall into the earlier millisecond/second.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A left axis with a bold title and a label at every whole step from `min` to `max`.
ui::ChartSide titledAxis(const QString& title, int min, int max, QString (*label)(double)) {
    ui::ChartSide side;
    side.name = title;
    side.nameStyle = axisTitleStyle();
    for (int v = min; v <= max; ++v) side.ticks.push_back({static_cast<double>(v), label(v)});
    return side;
}

}  // namespace

QString answerScaleLabel(double value) {
    if (!std::isfinite(value)) return {};
    const long long step = std::llround(value);
    if (step < 0 || step >= std::ssize(kAnswerScale)) return {};
    return QString::fromLatin1(kAnswerScale[static_cast<std::size_t>(step)].answer);
}

QString integerLabel(double value) {
    if (!std::isfinite(value)) return {};
    return QString::number(static_cast<long long>(std::trunc(value)));
}

QDateTime toDateTime(const store::DateTime& t) {
    return QDateTime::fromMSecsSinceEpoch(floorDiv(t.microsSinceEpoch, 1000),
                                          t.isUtc ? Qt::UTC : Qt::LocalTime);
}

QString formatDate(const store::DateTime& t) {
    const QDate d = toDateTime(t).date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

ui::ChartTextStyle axisTitleStyle() { return ui::ChartTextStyle{QColor(), 0, QFont::Bold}; }

ui::ChartTooltipStyle tooltipStyle(bool boldText) {
    ui::ChartTooltipStyle s;
    s.background = QColor(0, 0, 0, qRound(255 * 0.82));
    s.radius = 10;
    s.padding = QMarginsF(12, 10, 12, 10);
    s.text = ui::ChartTextStyle{Qt::white, 0, boldText ? QFont::Bold : QFont::Normal};
    s.fitInsideHorizontally = true;
    s.fitInsideVertically = true;
    return s;
}

ui::ChartSide answerScaleAxis(const QString& title) {
    return titledAxis(title, 0, static_cast<int>(kAnswerScale.size()) - 1, answerScaleLabel);
}

ui::ChartSide beesAxis(const QString& title) {
    return titledAxis(title, static_cast<int>(kBeesMin), static_cast<int>(kBeesMax), integerLabel);
}

ui::ChartSide rotatedBottomAxis(std::vector<ui::ChartTick> ticks) {
    ui::ChartSide side;
    side.ticks = std::move(ticks);
    side.labelAngle = kDateLabelAngle;
    return side;
}

ui::ChartHorizontalLine followUpThresholdLine() {
    ui::ChartHorizontalLine line;
    line.y = kFollowUpThreshold;
    line.color = QColor(kThresholdColor);
    line.strokeWidth = 2;
    line.dash = {8, 6};
    line.cap = Qt::FlatCap;
    line.label.show = true;
    line.label.text = QString::fromLatin1(kFollowUpThresholdLabel);
    line.label.alignment = Qt::AlignTop | Qt::AlignRight;
    line.label.padding = QMarginsF(0, 0, 10, 8);
    line.label.style = ui::ChartTextStyle{QColor(kThresholdLabelColor), 12, QFont::Medium};
    // The label reads over any bar or line that passes behind it.
    line.label.background = QColor::fromRgba(kThresholdPlateColor);
    return line;
}

ui::ChartDescription baseDescription(ui::ChartKind kind) {
    ui::ChartDescription d;
    d.kind = kind;
    d.showBorder = true;
    d.top = {};
    d.right = {};
    d.touchEnabled = true;
    d.tooltipStyle = tooltipStyle();
    return d;
}

QStringList rangeChoices() {
    return {QString::fromLatin1(kLast7), QString::fromLatin1(kLast14),
            QString::fromLatin1(kAllResponses)};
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

std::vector<SurveyResponsePtr> selectOccasionsForRange(
    const std::vector<SurveyResponsePtr>& occasions, const QString& range) {
    std::size_t keep = occasions.size();
    if (range == QLatin1String(kLast7))
        keep = std::min<std::size_t>(keep, 7);
    else if (range == QLatin1String(kLast14))
        keep = std::min<std::size_t>(keep, 14);
    return {occasions.end() - static_cast<std::ptrdiff_t>(keep), occasions.end()};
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

}  // namespace chart
