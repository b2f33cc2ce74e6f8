#pragma once
// Picker of the students found in the imported answers (box surveyResponses): one entry
// per student (student_identity::groupStudents). A tap opens MyDataPage with the student.

#include "screens/student_picker.h"

class SelectNamePage : public StudentPickerPage {
    Q_OBJECT
public:
    explicit SelectNamePage(QWidget* parent = nullptr);

private:
    // One entry per student, in order of first appearance, titled with the student's label
    // ("Jack King · Year 7" where namesakes share the name); the name parts and year group
    // come from the student's latest row.
    static std::vector<StudentEntry> buildEntries(const std::vector<store::Value>& values);
};
