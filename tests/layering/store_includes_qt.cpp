// The store knows no Qt.
// Allowed:
#include "store/store.h"
// Forbidden:
#include <QString>
