// The screen is a thin row over ChartAggregatedMeasure; its moc output lives here.
#include "charts/chart_aggregated_enjoy_school.h"
