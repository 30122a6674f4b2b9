// A library in a folder inside another library's: its includes count as its own target's.
#include "vornic-x/inner/inner.h"
#include "vornic-x/x.h"
