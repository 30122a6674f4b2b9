// A library that includes the application.
#include "src/a/a.h"
