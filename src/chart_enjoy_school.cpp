// The screen is a thin row over MyChartMeasure; its moc output lives here.
#include "chart_enjoy_school.h"
