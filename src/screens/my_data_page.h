#pragma once
// The chart menu of one student: BEES and the seven measures over time. The student is
// handed on to every chart; the menu and the charts show the student's label ("Jack King ·
// Year 7"), or a name handed in alone exactly as given.

#include "record/student_identity.h"
#include "ui/page.h"

class MyDataPage : public ui::Page {
    Q_OBJECT
public:
    explicit MyDataPage(StudentIdentity student, QWidget* parent = nullptr);
    // A name alone (from the screens over the averaged dataset): every row of that name.
    explicit MyDataPage(const QString& name, QWidget* parent = nullptr)
        : MyDataPage(StudentIdentity::named(name), parent) {}
    const QString& name() const { return m_name; }
    const StudentIdentity& student() const { return m_student; }

private:
    StudentIdentity m_student;
    QString m_name;
};
