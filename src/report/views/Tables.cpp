/*
 * Formatting helpers the text views share: numbers through printf patterns, counted nouns,
 * right-aligned columns.
 */
#include "report/views/Tables.h"

#include <cstdio>

std::string FormatNumber(const char* Pattern, double Value) {
  char Text[64];
  std::snprintf(Text, sizeof Text, Pattern, Value);
  return Text;
}

std::string Plural(std::size_t Count, const char* Noun) {
  return std::to_string(Count) + " " + Noun + (Count == 1 ? "" : "s");
}

std::string PadLeft(const std::string& Text, std::size_t Width) {
  // Text at or past Width still gets one leading space.
  return std::string(Text.size() < Width ? Width - Text.size() : 1, ' ') + Text;
}
