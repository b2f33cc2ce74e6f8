#pragma once
// The raw data table: every imported survey row of surveyResponses as a row of the grid,
// in import order, its year group included. Drawn from the snapshot as it scrolls, so
// that hundreds of thousands of rows open at once. Read once when the screen opens.

#include "tables/record_table_page.h"

class ShowDataPage : public RecordTablePage {
    Q_OBJECT
public:
    explicit ShowDataPage(QWidget* parent = nullptr);

    // The columns: Question ID, Answer, Response Time, School, Year Group, First Name,
    // Middle Name, Last Name, Sex, BEES Score, Response Time Type. "N/A" for an absent
    // value.
    static std::vector<TableColumn> columns();
};
