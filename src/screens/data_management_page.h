#pragma once
// The data management screen: import, show and export the raw survey rows, the way to the
// datasets, and "Clear All Data" behind a confirmation. Holds no data of its own; while
// imports or exports run it shows their progress under the buttons.

#include <QString>

#include "ui/page.h"

class QPushButton;
class QWidget;

class DataManagementPage : public ui::Page {
    Q_OBJECT
public:
    explicit DataManagementPage(QWidget* parent = nullptr);
    // The picture at its foot (a resource path): start-up reads it ahead.
    static QString picturePath();

    static constexpr const char* kConfirmTitle = "Clear all data?";
    static constexpr const char* kConfirmText =
        "This will permanently delete:\n\u2022 All imported raw data\n"
        "\u2022 All averaged/aggregated data\n\nThis action cannot be undone.";

private:
    void clearAllData();
    // The modal confirmation, through ui::dialogs(); true only for "Yes, clear everything".
    bool confirmClear();
};
