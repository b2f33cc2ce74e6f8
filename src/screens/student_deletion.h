#pragma once
// "Delete This Student's Data…" on a student's chart menu: what the deletion would remove
// (read off the UI thread), the confirmation that says so, the deletion as a writer, and
// the way back to the picker, where the student is gone.

#include <QString>
#include <QStringList>
#include <vector>

#include "record/student_identity.h"
#include "store/value.h"

class QWidget;

// What is stored of one student, found as the student's charts find the rows.
struct StudentDataSummary {
    qint64 answers = 0;
    qint64 sittings = 0;
    QStringList yearGroups;  // as stored, trimmed, in order of first appearance
    bool averagedRecord = false;
};

// The rows of surveyResponses (`values`) of `student`. Pure: any thread.
StudentDataSummary summariseStudentData(const std::vector<store::Value>& values,
                                        const StudentIdentity& student);
// Whether averagedDataName (`values`) holds a record of the student `name`, found as the
// averaged chart finds it.
bool hasAveragedRecord(const std::vector<store::Value>& values, const QString& name);

// "Delete all 96 stored answers of Anna Smith (12 sittings, Year 7)? This cannot be undone."
// `name` is the student's label ("Jack King · Year 7" where a namesake shares the name).
QString studentDeletionQuestion(const QString& name, const StudentDataSummary& s);
// "Deleted 96 answers of Anna Smith."
QString studentDeletedText(const QString& name, qint64 answers);

// Reads what is stored of `student`, asks for confirmation and deletes it (that student's
// rows only: a namesake's stay); afterwards the screens of this student above the nearest
// picker are closed and the picker reloaded. `page` is the student's chart menu.
void deleteStudentData(QWidget* page, const StudentIdentity& student);
