#pragma once
// In a folder this configuration leaves out.
