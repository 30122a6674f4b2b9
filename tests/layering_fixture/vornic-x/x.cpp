// A library that includes the application.
#include "src/a/a.h"
// Libraries may make clients of their own.
vornic::core::HttpClient client(settings);
// A library that opens libarchive itself.
#include <archive.h>
