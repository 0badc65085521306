// Text from files and file names, made safe to print: a terminal must show
// what a recording holds, not obey it.
#pragma once

#include <string>
#include <string_view>

// Text with each control character (C0, DEL, and C1 whether as UTF-8 or as
// single bytes) and each byte that is not part of well-formed UTF-8 written
// as \xNN, so that no escape sequence reaches the terminal and no line break
// splits a line. Well-formed UTF-8 text is kept as it is.
std::string Printable(std::string_view Text);

// One CSV field as RFC 4180 has it: quoted, with quotes doubled, when it
// holds a comma, a quote or a line break.
std::string CsvField(std::string_view Text);
