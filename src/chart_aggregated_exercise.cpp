// The screen is a thin row over ChartAggregatedMeasure; its moc output lives here.
#include "chart_aggregated_exercise.h"
