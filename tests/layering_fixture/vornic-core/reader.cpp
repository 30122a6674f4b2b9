// The one library that opens libarchive.
#include <archive.h>
#include <archive_entry.h>
