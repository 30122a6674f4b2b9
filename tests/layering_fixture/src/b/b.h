#pragma once
// Includes what it declares.
#include "src/a/a.h"
