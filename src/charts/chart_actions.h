#pragma once
// "Save as PNG" and "Copy" for the chart screens: the screen's charts with its title and
// the student's name (or what the chart covers) above them, saved into Downloads at twice
// the screen's pixel density, or put on the clipboard.

#include <QString>
#include <functional>
#include <vector>

class QWidget;
namespace ui {
class ChartView;
class Page;
}  // namespace ui

namespace chart_actions {

struct Picture {
    QString title;     // the screen's title ("Sleep")
    QString subtitle;  // the student's name, or what the chart covers
    std::vector<const ui::ChartView*> charts;
    // For a screen whose charts come with headings and a legend: that part of the screen,
    // drawn below `charts` as it is shown.
    QWidget* content = nullptr;
};

// The file's name without extension: "Sleep - Anna Smith". Characters that a file name
// cannot hold on any system (and folder separators) become "_"; never empty.
QString fileBaseName(const Picture& picture);

// A row with the two buttons (object names "SaveChart" and "CopyChart"). Saving writes
// <fileBaseName>.png into Downloads and says so on `page`; copying puts the same picture
// on the clipboard.
QWidget* makeActions(ui::Page* page, std::function<Picture()> picture);

}  // namespace chart_actions
