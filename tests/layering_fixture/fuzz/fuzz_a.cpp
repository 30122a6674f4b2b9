// A fuzz target that reaches into internal/.
#include "src/a/internal/detail.h"
