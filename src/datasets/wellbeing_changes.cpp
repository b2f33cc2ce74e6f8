/*
 * Turns stored survey rows into one change summary per student, then picks, orders and words the
 * students who need a follow-up. Rows are grouped by student and each group is reduced to its
 * latest scored sitting, the one before it and the current run of low scores. The criteria play no
 * part in that step, so one computed set can be listed again under other limits. The list holds
 * pointers into that set, and the summary and CSV texts are built from those pointers.
 */
#include "datasets/wellbeing_changes.h"

#include <QLocale>
#include <algorithm>

#include "csv/csv.h"
#include "datasets/student_rows.h"
#include "record/value_text.h"
#include "record/year_group.h"

namespace wellbeing_changes {

namespace {

// The limit is exclusive: a score equal to kLowBandBelow is not low and ends a run.
bool isLow(std::int64_t score) { return score < kLowBandBelow; }

std::string utf8(const QString& s) { return s.toStdString(); }

// Expects a run of at least 1; reasonText asks for it only after lowLongEnough has ruled out 0.
QString lowText(int run) {
    return run == 1 ? QStringLiteral("low at the latest sitting")
                    : QStringLiteral("low %1 times in a row").arg(run);
}

}  // namespace

// Rows must come oldest first, since the last one is taken as the newest. A student without a
// scored row gives nullopt, which also covers empty input, so rows.back() below is never reached
// with no rows.
std::optional<StudentChange> changeOf(const StudentIdentity& student,
                                      std::span<const SurveyResponse* const> rows) {
    // Unscored rows go before the sittings are formed: they neither break a low run nor count as
    // the previous sitting, and the score dereferences below rely on their absence.
    std::vector<const SurveyResponse*> scored;
    scored.reserve(rows.size());
    for (const SurveyResponse* r : rows)
        if (student_rows::hasBeesScore(*r)) scored.push_back(r);
    if (scored.empty()) return std::nullopt;
    const std::vector<const SurveyResponse*> sittings =
        student_rows::uniqueSittings(std::span<const SurveyResponse* const>(scored));

    StudentChange s;
    s.student = student;
    // The latest row of any kind says where the student is now.
    const SurveyResponse& newest = *rows.back();
    s.name = student.label();
    s.yearGroup = newest.yearGroup().toOptional();
    s.sex = newest.sex().toOptional();
    s.sittings = static_cast<int>(sittings.size());
    const auto sittingOf = [](const SurveyResponse& r) {
        return Sitting{*r.beesScore(), r.responseTime()};
    };
    s.latest = sittingOf(*sittings.back());
    if (sittings.size() > 1) s.previous = sittingOf(*sittings[sittings.size() - 2]);
    // Counts back from the latest sitting to the first that is not low: low, fine, low, low gives
    // 2, and a latest score that is not low gives 0.
    for (auto it = sittings.rbegin(); it != sittings.rend() && isLow(*(*it)->beesScore()); ++it)
        ++s.lowRun;
    return s;
}

// Borrows raw pointers for the length of the call, in the same oldest-first order; no pointer may
// be null.
std::optional<StudentChange> changeOf(const StudentIdentity& student,
                                      const std::vector<SurveyResponsePtr>& rows) {
    std::vector<const SurveyResponse*> plain;
    plain.reserve(rows.size());
    for (const auto& r : rows) plain.push_back(r.get());
    return changeOf(student, std::span<const SurveyResponse* const>(plain));
}

std::vector<StudentChange> computeChanges(const std::vector<store::Value>& values) {
    std::vector<StudentChange> out;
    const student_rows::StudentRows students = student_rows::rowsByStudent(values);
    for (std::size_t i = 0; i < students.students(); ++i) {
        if (auto s = changeOf(students.identities[i], students.rowsOf(i)))
            out.push_back(std::move(*s));
    }
    return out;
}

// With a fall of 3, a change of -3 qualifies and -2 does not. A student with no change value never
// qualifies.
bool fellEnough(const StudentChange& s, const Criteria& c) {
    const auto change = s.change();
    return change && *change <= -static_cast<std::int64_t>(c.fall);
}

// The test against 0 keeps a limit of 0 from matching students whose latest score is not low.
bool lowLongEnough(const StudentChange& s, const Criteria& c) {
    return s.lowRun > 0 && s.lowRun >= c.lowRun;
}

// The result points into `all`, which must outlive it and stay unmodified.
std::vector<const StudentChange*> listed(const std::vector<StudentChange>& all, const Criteria& c) {
    std::vector<const StudentChange*> out;
    for (const StudentChange& s : all)
        if (isListed(s, c)) out.push_back(&s);
    // Students who fell enough come first, the largest fall leading: with a limit of 4, -6
    // precedes -4. The others follow by longest low run, and ties go by name without regard to
    // case, then by year group.
    std::sort(out.begin(), out.end(), [&c](const StudentChange* a, const StudentChange* b) {
        const bool fa = fellEnough(*a, c);
        const bool fb = fellEnough(*b, c);
        if (fa != fb) return fa;
        if (fa) {
            if (*a->change() != *b->change()) return *a->change() < *b->change();
        } else if (a->lowRun != b->lowRun) {
            return a->lowRun > b->lowRun;
        }
        if (const int byName = QString::compare(a->name, b->name, Qt::CaseInsensitive))
            return byName < 0;
        return a->student.yearGroup() < b->student.yearGroup();
    });
    return out;
}

// Both reasons can apply, as in "fell 5, low 3 times in a row"; the change is negated to show the
// fall as a positive number.
QString reasonText(const StudentChange& s, const Criteria& c) {
    QStringList parts;
    if (fellEnough(s, c)) parts << QStringLiteral("fell %1").arg(-*s.change());
    if (lowLongEnough(s, c)) parts << lowText(s.lowRun);
    return parts.join(QStringLiteral(", "));
}

QString summaryText(const std::vector<const StudentChange*>& students) {
    if (students.empty()) return QStringLiteral("No student needs a follow-up.");
    // Year groups in year order, counted under their titles ("Year 7"), so " 7" and "7"
    // are one group as the screens show them.
    struct Year {
        QString title;
        QString stored;  // the text of the first student met, for the order
        int count = 0;
    };
    std::vector<Year> years;
    for (const StudentChange* s : students) {
        const QString stored = s->yearGroup.value_or(QString());
        const QString title = year_group::title(stored);
        auto it = std::find_if(years.begin(), years.end(),
                               [&](const Year& y) { return y.title == title; });
        if (it == years.end())
            years.push_back({title, stored, 1});
        else
            ++it->count;
    }
    // Stable, so groups that compare equal keep the order in which they were first met.
    std::stable_sort(years.begin(), years.end(), [](const Year& a, const Year& b) {
        return year_group::compare(a.stored, b.stored) < 0;
    });
    // A fixed locale keeps the digit grouping the same on every machine, such as 1,234.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto n = static_cast<qlonglong>(students.size());
    QString text = english.toString(n) + (n == 1 ? QStringLiteral(" student needs a follow-up: ")
                                                 : QStringLiteral(" students need a follow-up: "));
    QStringList counts;
    for (const Year& y : years)
        counts << y.title + QStringLiteral(": ") + english.toString(y.count);
    return text + counts.join(QStringLiteral(", "));
}

QString scoresText(const StudentChange& s) {
    const QString latest = QString::number(s.latest.score) + QStringLiteral(" on ") +
                           student_rows::formatDate(s.latest.time);
    if (!s.previous) return QStringLiteral("First sitting: ") + latest;
    return QString::number(s.previous->score) + QStringLiteral(" on ") +
           student_rows::formatDate(s.previous->time) + QStringLiteral(" \u2192 ") + latest;
}

// Gives "+3", "-5" or "0", and an empty text when there is no change to show.
QString changeText(const StudentChange& s) {
    const auto change = s.change();
    if (!change) return {};
    return *change > 0 ? QStringLiteral("+%1").arg(*change) : QString::number(*change);
}

namespace {
// 2024-06-24: every spreadsheet reads it as a date, whatever its locale.
std::string isoDate(const store::DateTime& t) {
    return utf8(valuetext::toQDateTime(t).date().toString(Qt::ISODate));
}
}  // namespace

// Each row must add its cells in the header's order. Missing values are written as empty cells,
// two for an absent previous sitting, so later columns stay under their titles. With no students
// only the header is written.
std::string csvText(const std::vector<const StudentChange*>& students, const Criteria& c) {
    csv::Writer writer;
    writer.addRow({std::string("Student Name"), std::string("Year Group"), std::string("Sex"),
                   std::string("Previous Score"), std::string("Previous Date"),
                   std::string("Latest Score"), std::string("Latest Date"), std::string("Change"),
                   std::string("Low Sittings In A Row"), std::string("Reason")});
    for (const StudentChange* s : students) {
        writer.beginRow();
        writer.addText(utf8(s->student.label()));
        writer.addText(utf8(year_group::title(s->yearGroup.value_or(QString()))));
        writer.addText(utf8(s->sex.value_or(QString())));
        if (s->previous) {
            writer.addInteger(s->previous->score);
            writer.addText(isoDate(s->previous->time));
        } else {
            writer.addText({});
            writer.addText({});
        }
        writer.addInteger(s->latest.score);
        writer.addText(isoDate(s->latest.time));
        if (const auto change = s->change())
            writer.addInteger(*change);
        else
            writer.addText({});
        writer.addInteger(s->lowRun);
        writer.addText(utf8(reasonText(*s, c)));
    }
    return writer.take();
}

}  // namespace wellbeing_changes
