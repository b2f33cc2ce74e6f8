#pragma once
// Picker of the students of the averaged dataset (box averagedDataName). A tap opens the
// averaged chart with the record's full name (two spaces where the middle name is empty).

#include "screens/student_picker.h"

class SelectAveragedNamePage : public StudentPickerPage {
    Q_OBJECT
public:
    explicit SelectAveragedNamePage(QWidget* parent = nullptr);

private:
    // One entry per full name + "|" + trimmed year group, in order of first appearance;
    // records without any name part are left out. Throws store::Error when a record is
    // not a map.
    static std::vector<StudentEntry> buildEntries(const std::vector<store::Value>& values);
};
