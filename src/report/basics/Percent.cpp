/*
 * Accepts only digits and dots, and only when strtod consumes the whole text.
 */
#include "report/basics/Percent.h"

#include <cstdlib>

bool ParsePercent(const std::string& Text, double* Value) {
  if (Text.empty() || Text.find_first_not_of("0123456789.") != std::string::npos)
    return false;
  char* End = nullptr;
  *Value = std::strtod(Text.c_str(), &End);
  return End == Text.c_str() + Text.size();
}
