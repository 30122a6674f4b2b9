// Includes one internal header a declares for tests and one it does not.
#include "src/a/internal/shown.h"
#include "src/a/internal/detail.h"
