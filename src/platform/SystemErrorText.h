// The text Windows gives for an error code, in one line, with the number:
// "Access is denied, error 5". Into a caller's buffer: lockbench's platform
// layer uses it, and must not pull in the C++ library's strings.
#pragma once

#include <windows.h>

#include <cstdio>

inline void SystemErrorText(DWORD Error, char* Result, std::size_t Size) {
  char Text[256];
  DWORD Length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                Error, 0, Text, sizeof Text, nullptr);
  while (Length > 0 && (Text[Length - 1] == '\r' || Text[Length - 1] == '\n' ||
                        Text[Length - 1] == ' ' || Text[Length - 1] == '.'))
    --Length;
  Text[Length] = '\0';
  std::snprintf(Result, Size, "%s%serror %lu", Text, Length > 0 ? ", " : "",
                static_cast<unsigned long>(Error));
}
