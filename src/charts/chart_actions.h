#pragma once
// "Save as PNG" and "Copy" for the chart screens: the screen's charts with its title and
// the student's name (or what the chart covers) above them, saved into Downloads at twice
// the screen's pixel density, or put on the clipboard.

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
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
    // What the screen shows around the chart: the range of the data ("Responses from 5 Feb
    // to 19 Jul 2024") and the legend's colours, drawn under the subtitle.
    QStringList notes{};
    std::vector<std::pair<QString, QColor>> legend{};
    // The chart's numbers as tab-separated lines with a header line; "Copy" puts them on
    // the clipboard beside the picture.
    QString table{};
};

// "5 Feb to 19 Jul 2024", "1 Dec 2023 to 19 Jul 2024", "5 Feb 2024" (one day); empty
// when `first` is not valid.
QString dateRangeText(const QDate& first, const QDate& last);

// The file's name without extension: "Sleep - Anna Smith". Characters that a file name
// cannot hold on any system (and folder separators) become "_"; never empty.
QString fileBaseName(const Picture& picture);

// A row with the two buttons (object names "SaveChart" and "CopyChart"). Saving writes
// <fileBaseName>.png into Downloads and says so on `page`; copying puts the same picture
// on the clipboard, with the chart's numbers as text beside it (one QMimeData).
QWidget* makeActions(ui::Page* page, std::function<Picture()> picture);

}  // namespace chart_actions
