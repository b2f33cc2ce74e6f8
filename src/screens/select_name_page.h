#pragma once
// Picker of the students found in the imported answers (box surveyResponses): one entry
// per display name and year group. A tap opens MyDataPage with the entry's display name.

#include "screens/student_picker.h"

class SelectNamePage : public StudentPickerPage {
    Q_OBJECT
public:
    explicit SelectNamePage(QWidget* parent = nullptr);

private:
    // One entry per display name + "|" + year group as stored (or "Unknown"), in order of
    // first appearance; a later row of the same key replaces the entry's parts.
    static std::vector<StudentEntry> buildEntries(const std::vector<store::Value>& values);
};
