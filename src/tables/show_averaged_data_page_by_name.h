#pragma once
// Read-only table of the averaged dataset (box averagedDataName): one card per student,
// in the order of the full-name keys.

#include "tables/record_table_page.h"

class ShowAveragedDataPageByName : public RecordTablePage {
    Q_OBJECT
public:
    explicit ShowAveragedDataPageByName(QWidget* parent = nullptr);

    // Lines under each card's "Name: " title.
    static constexpr int kLineCount = 24;

protected:
    ui::Card card(const store::Value& record) const override;

private:
    void loadAveragedData();
};
