#pragma once
// Read-only table of the averaged dataset (box averagedDataName): one row per student, in
// the order of the full-name keys.

#include "tables/dataset_table_page.h"

class ShowAveragedDataPageByName : public DatasetTablePage {
    Q_OBJECT
public:
    explicit ShowAveragedDataPageByName(QWidget* parent = nullptr);

    // Name, the student's details, the BEES average and bands, the seven measures.
    static std::vector<TableColumn> columns();
};
