#pragma once
// "Save Report as PDF" and "Print Report…" of a student's chart menu. The student's rows
// are read from the committed snapshot off the UI thread; the PDF is made there too and
// saved into Downloads as "<name> - wellbeing report.pdf". Printing paints the pages on
// the printer the system's print dialog (ui::printerChooser()) hands back.

#include <QString>

#include "record/student_identity.h"

namespace ui {
class Page;
}

namespace student_report {

// Outcomes are reported on `page` while it is still shown: the path with "Open folder",
// or "Could not save the report: " + the error.
void saveReportAsPdf(ui::Page* page, const StudentIdentity& student);
// Nothing happens when the dialog is cancelled; "Sent the report to the printer." after.
void printReport(ui::Page* page, const StudentIdentity& student);

}  // namespace student_report
