/*
 * Builds one student's menu, all of it in the constructor. The same m_student goes to the report
 * actions, to each chart button and to the deletion, so they all speak of one identity, while
 * m_name keeps its label for the heading. The keyboard order is set by hand, because the report
 * buttons stand above the charts but are reached after them.
 */
#include "screens/my_data_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "charts/chart_emo.h"
#include "charts/chart_enjoy_school.h"
#include "charts/chart_exercise.h"
#include "charts/chart_family.h"
#include "charts/chart_focus.h"
#include "charts/chart_friends.h"
#include "charts/chart_sleep.h"
#include "charts/chart_students.h"
#include "charts/student_report_actions.h"
#include "screens/student_deletion.h"
#include "ui/column.h"

// m_name is made from m_student and not from the parameter, which has been moved from by then.
// Members are initialised in the order the class declares them, so m_student has to stay declared
// before m_name.
MyDataPage::MyDataPage(StudentIdentity student, QWidget* parent)
    : ui::Page(QStringLiteral("Individual Data"), parent),
      m_student(std::move(student)),
      m_name(m_student.label()) {
    namespace col = ui::column;
    constexpr auto kHub = ui::theme::ButtonKind::Hub;
    col::Column c = col::makeColumn(/*centredVertically=*/true);
    QLabel* heading = ui::theme::makeLargeText(QStringLiteral("Data for ") + m_name);
    heading->setObjectName(QStringLiteral("StudentName"));
    heading->setAlignment(Qt::AlignCenter);
    c.layout->addWidget(heading);

    // The student's facts on paper, for a meeting: in view without scrolling.
    QHBoxLayout* reports = col::addRow(c.layout);
    QPushButton* savePdf =
        col::addButton(reports, QStringLiteral("Save Report as PDF"), ui::theme::ButtonKind::Text);
    savePdf->setObjectName(QStringLiteral("SaveReportPdf"));
    connect(savePdf, &QPushButton::clicked, this,
            [this] { student_report::saveReportAsPdf(this, m_student); });
    QPushButton* print =
        col::addButton(reports, QStringLiteral("Print Report\u2026"), ui::theme::ButtonKind::Text);
    print->setObjectName(QStringLiteral("PrintReport"));
    connect(print, &QPushButton::clicked, this,
            [this] { student_report::printReport(this, m_student); });
    col::addOpener<MyEmoPage>(this, c.layout, QStringLiteral("Emotional Wellbeing"), kHub,
                              m_student);
    // Buttons put into a row share it two by two; those added straight to the column's layout take
    // a line of their own.
    QHBoxLayout* first = col::addRow(c.layout);
    col::addOpener<MyChartEnjoySchool>(this, first, QStringLiteral("School Enjoyment"), kHub,
                                       m_student);
    col::addOpener<MyChartExercise>(this, first, QStringLiteral("Exercise"), kHub, m_student);
    QHBoxLayout* second = col::addRow(c.layout);
    col::addOpener<MyChartFocus>(this, second, QStringLiteral("Focus"), kHub, m_student);
    col::addOpener<MyChartSleep>(this, second, QStringLiteral("Sleep"), kHub, m_student);
    col::addOpener<MyChartFriends>(this, c.layout, QStringLiteral("Getting Along With Friends"),
                                   kHub, m_student);
    col::addOpener<MyChartStudents>(this, c.layout, QStringLiteral("Getting Along With Students"),
                                    kHub, m_student);
    // The only chart button that is kept: it is the last of the charts, and the tab order below is
    // hooked on to it.
    QPushButton* family = col::addOpener<MyChartFamily>(
        this, c.layout, QStringLiteral("Getting Along With Family"), kHub, m_student);
    // Above the charts' buttons, but after them for the keyboard: a student's menu opens
    // with the focus on "Emotional Wellbeing".
    QWidget::setTabOrder(family, savePdf);
    // Each call places its second button right after its first, so the chain has to be built from
    // front to back: family, save, print, delete.
    QWidget::setTabOrder(savePdf, print);
    // Apart from the charts, as "Clear All Data" stands apart on its screen.
    c.layout->addSpacing(12);
    QPushButton* remove =
        col::addButton(c.layout, QStringLiteral("Delete This Student's Data\u2026"),
                       ui::theme::ButtonKind::Danger);
    remove->setObjectName(QStringLiteral("DeleteStudentData"));
    // When the deletion is done this page may itself be closed, as it belongs to the deleted
    // student (returnFromStudent).
    connect(remove, &QPushButton::clicked, this, [this] { deleteStudentData(this, m_student); });
    // Ends the chain, so that the deletion is the last button the keyboard reaches, as it is the
    // last on the screen.
    QWidget::setTabOrder(print, remove);
    setBody(c.widget);
}
