// A library that includes the application.
#include "src/a/a.h"
// Libraries may make clients of their own.
vornic::core::HttpClient client(settings);
