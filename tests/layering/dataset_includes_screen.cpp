// Screens call into the datasets, never the other way.
// Allowed:
#include "datasets/raw_data.h"
// Forbidden:
#include "screens/home_page.h"
