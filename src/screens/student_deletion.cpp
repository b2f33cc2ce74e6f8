/*
 * Deletes all that is stored of one student, after telling the user what that is.
 * deleteStudentData runs two reads in turn, the answers and then the averaged records, and gathers
 * the findings in one shared summary. Only then does it ask, in words made by
 * studentDeletionQuestion, and start the survey deletion with one test for answers and another for
 * averaged records. Once that reports a result, the student's screens are closed and the message
 * appears on the screen beneath them.
 */
#include "screens/student_deletion.h"

#include <QLocale>
#include <QPointer>
#include <memory>

#include "charts/averaged_individual_data_chart_page_by_name.h"
#include "charts/chart_support.h"
#include "datasets/survey_deletion.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "record/student_name.h"
#include "record/year_group.h"
#include "screens/my_data_page.h"
#include "screens/student_picker.h"
#include "ui/dialogs.h"
#include "ui/page.h"
#include "ui/page_stack.h"

namespace {

QString count(qint64 n, const char* one, const char* many) {
    return QLocale(QLocale::English).toString(n) + QLatin1Char(' ') +
           QString::fromLatin1(n == 1 ? one : many);
}

// Closes the screens of the deleted student on top of `page`'s stack (the chart menu, the
// student's charts, the averaged chart) down to the nearest other screen, reloads it when
// it is a picker, and returns it.
ui::Page* returnFromStudent(QWidget* page) {
    // With a picker, the chart menu and a chart on the stack, the first loop below drops the chart
    // and the second the menu, which leaves the picker. Both stop at depth 1, so the bottom screen
    // is never closed.
    ui::PageStack* stack = ui::PageStack::of(page);
    if (stack == nullptr) return nullptr;
    const auto aboutTheStudent = [](ui::Page* p) {
        return qobject_cast<MyDataPage*>(p) != nullptr ||
               qobject_cast<AveragedIndividualDataChartPageByName*>(p) != nullptr;
    };
    // Everything above the chart menu belongs to it.
    while (stack->depth() > 1 && stack->top() != page) stack->pop();
    while (stack->depth() > 1 && aboutTheStudent(stack->top())) stack->pop();
    ui::Page* top = stack->top();
    // The picker's list was read before the deletion and would still offer the student.
    if (auto* picker = qobject_cast<StudentPickerPage*>(top)) picker->reload();
    return top;
}

}  // namespace

// Fills in everything except averagedRecord, which needs another box and is set by
// deleteStudentData. The filter lets every row of the student through, so `answers` counts rows,
// while `sittings` counts the distinct sittings among them.
StudentDataSummary summariseStudentData(const std::vector<store::Value>& values,
                                        const StudentIdentity& student) {
    const std::vector<SurveyResponsePtr> rows =
        student_rows::studentRows(values, student, [](const SurveyResponse&) { return true; });
    StudentDataSummary s;
    s.answers = static_cast<qint64>(rows.size());
    s.sittings = static_cast<qint64>(student_rows::uniqueSittings(rows).size());
    for (const SurveyResponsePtr& r : rows) {
        // Year groups are kept trimmed, once each, in the order they are met: "7 ", "7", "" and
        // "8" give 7 and 8.
        const QString year = r->yearGroup().value_or(QString()).trimmed();
        if (!year.isEmpty() && !s.yearGroups.contains(year)) s.yearGroups << year;
    }
    return s;
}

// Uses the averaged chart's own lookup, so the answer is yes just when that chart would find a
// record. Its store::Error is read as "no record"; other exceptions pass through.
bool hasAveragedRecord(const std::vector<store::Value>& values, const QString& name) {
    try {
        AveragedIndividualDataChartPageByName::findRecord(values, name);
        return true;
    } catch (const store::Error&) {
        return false;
    }
}

// For 12 answers in 3 sittings without a year group, and an averaged record, the result is "Delete
// all 12 stored answers of Jack King (3 sittings) and the averaged record? This cannot be undone."
QString studentDeletionQuestion(const QString& name, const StudentDataSummary& s) {
    QStringList details;
    details << count(s.sittings, "sitting", "sittings");
    QStringList years;
    for (const QString& y : s.yearGroups) years << year_group::title(y);
    if (!years.isEmpty()) details << years.join(QStringLiteral(", "));
    QString what = QStringLiteral("all %1 of %2 (%3)")
                       .arg(count(s.answers, "stored answer", "stored answers"), name,
                            details.join(QStringLiteral(", ")));
    // Without answers the text built above is dropped and only the averaged record is named. The
    // caller has made sure that at least one of the two exists.
    if (s.answers == 0)
        what = QStringLiteral("the averaged record of %1").arg(name);
    else if (s.averagedRecord)
        what += QStringLiteral(" and the averaged record");
    return QStringLiteral("Delete %1? This cannot be undone.").arg(what);
}

QString studentDeletedText(const QString& name, qint64 answers) {
    return QStringLiteral("Deleted %1 of %2.").arg(count(answers, "answer", "answers"), name);
}

void deleteStudentData(QWidget* page, const StudentIdentity& student) {
    const QString name = student.label();
    QPointer<QWidget> self(page);
    // Shared, because confirmAndDelete is made before the reads have run: it copies the pointer
    // and so sees what they fill in later.
    auto summary = std::make_shared<StudentDataSummary>();
    const auto failed = [self](const QString& error) {
        report(self, QStringLiteral("Failed to delete data: ") + error);
    };
    const auto confirmAndDelete = [self, name, student, summary] {
        if (!self) return;
        if (summary->answers == 0 && !summary->averagedRecord) {
            report(self, QStringLiteral("No stored answers of %1.").arg(name));
            return;
        }
        const ui::Confirmation question{
            QStringLiteral("Delete this student's data?"),
            studentDeletionQuestion(name, *summary) + damagedCopiesNote(),
            QStringLiteral("Delete")};
        if (!ui::dialogs().confirm(self, question) || !self) return;
        // Both matchers are made once and copied into the row tests. Answers are compared with the
        // whole identity, averaged keys only with the name.
        const student_identity::Matcher sameStudent(student);
        // The averaged record is keyed by the name alone: a namesake's averages are mixed
        // into it, so it goes too (the next build makes it again from the rows that stay).
        const student_name::Matcher sameName(student.displayName());
        RowSelection rows;
        rows.match = [sameStudent](const SurveyResponse& r) { return sameStudent(r); };
        rows.averagedKey = [sameName](const QString& key) { return sameName.matchesName(key); };
        // The message counts the rows the deletion reports, not those counted for the question.
        startSurveyDeletion(
            self, std::move(rows),
            [name](const DeletionOutcome& o) { return studentDeletedText(name, o.rows); },
            [self](const QString& text, const DeletionOutcome&) {
                if (text.isEmpty() || !self) return;  // stopped: its own message was shown
                // This usually closes the page that started the deletion, so the message goes to
                // the screen returned. Outside a page stack there is none, and the page itself is
                // used.
                ui::Page* back = returnFromStudent(self);
                report(QPointer<QWidget>(back ? back : self.data()), text);
            });
    };
    // If this first read fails, the error is shown and nothing is asked. The second read starts
    // from its result handler, so the question waits for both.
    ops::runner().read<StudentDataSummary>(
        page, boxes::kSurveyResponses, surveyResponseType(),
        [student](const std::vector<store::Value>& values) {
            return summariseStudentData(values, student);
        },
        [page, name = student.displayName(), summary, confirmAndDelete,
         failed](StudentDataSummary s) {
            *summary = std::move(s);
            ops::runner().read<bool>(
                page, boxes::kAveragedDataName, std::nullopt,
                [name](const std::vector<store::Value>& values) {
                    return hasAveragedRecord(values, name);
                },
                [summary, confirmAndDelete](bool has) {
                    summary->averagedRecord = has;
                    confirmAndDelete();
                },
                // No averaged box open: nothing of it to delete.
                [confirmAndDelete](const QString&) { confirmAndDelete(); });
        },
        failed);
}
