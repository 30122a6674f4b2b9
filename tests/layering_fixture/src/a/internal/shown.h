#pragma once
// Declared for tests by a.
