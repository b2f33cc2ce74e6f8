#pragma once
// A picture of one or more charts for leaving the program (saved files, the clipboard):
// a title and a subtitle above the charts, stacked at their full size (the whole width
// of a chart that scrolls), on white; optionally a laid-out widget below them as it is on
// screen, for charts that come with headings and a legend of their own.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QWidget;

namespace ui {

class ChartView;

// What a shared picture says besides its charts, so that it stands on its own: lines
// under the subtitle (what the data covers) and a legend of the colours.
struct ChartImageNotes {
    QStringList lines;
    std::vector<std::pair<QString, QColor>> legend;
};

// `scale` device pixels per logical pixel (the image carries it as its pixel ratio). An
// empty subtitle is left out; `content`, when given, is drawn with its children at its
// current width below the charts, down to where its size hint ends.
QImage chartImage(const QString& title, const QString& subtitle,
                  const std::vector<const ChartView*>& charts, qreal scale,
                  QWidget* content = nullptr, const ChartImageNotes& notes = {});

}  // namespace ui
