#pragma once
// Private to src/a.
