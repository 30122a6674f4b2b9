#pragma once
// Includes a target it does not declare.
#include "src/b/b.h"
#include "src/a/internal/detail.h"
