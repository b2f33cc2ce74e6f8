// A screen may not read or write CSV: the text of an export is made in datasets/.
// Allowed:
#include "screens/home_page.h"
// Forbidden:
#include "csv/csv.h"
