#pragma once
// A picture of one or more charts for leaving the program (saved files, the clipboard):
// a title and a subtitle above the charts, stacked at their full size (the whole width
// of a chart that scrolls), on white.

#include <QImage>
#include <QString>
#include <vector>

namespace ui {

class ChartView;

// `scale` device pixels per logical pixel (the image carries it as its pixel ratio). An
// empty subtitle is left out.
QImage chartImage(const QString& title, const QString& subtitle,
                  const std::vector<const ChartView*>& charts, qreal scale);

}  // namespace ui
