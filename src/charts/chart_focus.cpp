// The screen is a thin row over MyChartMeasure; its moc output lives here.
#include "charts/chart_focus.h"
