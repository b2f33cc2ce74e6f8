#include "charts/student_report_actions.h"

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPointer>
#include <memory>

#include "charts/report_pages.h"
#include "charts/student_report.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "ui/page.h"
#include "ui/print_dialog.h"

namespace student_report {

void saveReportAsPdf(ui::Page* page, const StudentIdentity& student) {
    const QFont font = QGuiApplication::font();
    const QDate today = QDate::currentDate();
    QPointer<QWidget> context(page);
    struct Made {
        QString baseName;  // the student's name as the report writes it
        QByteArray bytes;
    };
    // Reading, charting and writing the pages take a moment on a long history: all of it
    // runs on the snapshot in the thread pool.
    ops::runner().read<Made>(
        page, boxes::kSurveyResponses, surveyResponseType(),
        [student, font, today](const std::vector<store::Value>& values) {
            const Report r = build(values, student, today);
            return Made{fileBaseName(r.name), pdf(r, font)};
        },
        [context](Made made) { report_pages::save(context, made.baseName, std::move(made.bytes)); },
        [context](const QString& error) { report(context, report_pages::saveFailedText(error)); },
        QStringLiteral("Making the report"));
}

void printReport(ui::Page* page, const StudentIdentity& student) {
    std::shared_ptr<QPagedPaintDevice> printer =
        ui::printerChooser().choosePrinter(page, fileBaseName(student.label()));
    if (!printer) return;
    const QFont font = QGuiApplication::font();
    const QDate today = QDate::currentDate();
    QPointer<QWidget> context(page);
    ops::runner().read<Report>(
        page, boxes::kSurveyResponses, surveyResponseType(),
        [student, today](const std::vector<store::Value>& values) {
            return build(values, student, today);
        },
        // The printer is the system's: its pages are painted on the UI thread.
        [context, printer, font](Report r) {
            paint(*printer, r, font);  // the job is sent when the painter ends
            report(context, QStringLiteral("Sent the report to the printer."));
        },
        [context](const QString& error) {
            report(context, QStringLiteral("Could not print the report: ") + error);
        },
        QStringLiteral("Making the report"));
}

}  // namespace student_report
