// Reaches into another folder's internal/.
#include "src/b/b.h"
#include "src/a/internal/detail.h"
