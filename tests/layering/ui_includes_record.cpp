// The toolkit knows nothing of surveys: a chart is handed its bars and labels as values.
// Allowed:
#include "ui/page.h"
// Forbidden:
#include "record/survey_response.h"
