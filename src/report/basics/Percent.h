// A percentage as every option and recorded fact gives one.
#pragma once

#include <string>

// Text a plain non-negative decimal number, the whole of it ("5", "2.5");
// its value in *Value. The range is the caller's to check.
bool ParsePercent(const std::string& Text, double* Value);
