// The helpers every text view shares: numbers, plurals, columns.
#pragma once

#include <cstddef>
#include <string>

// One number through a printf pattern with a single double.
std::string FormatNumber(const char* Pattern, double Value);

// "1 run", "2 runs": Count and Noun, plural unless Count is 1.
std::string Plural(std::size_t Count, const char* Noun);

// Right-aligned in Width columns, and never run into the cell before it.
std::string PadLeft(const std::string& Text, std::size_t Width);
