/*
 * Makes text fit to show: Printable writes C0 controls, DEL and UTF-8-encoded C1 controls as \xNN
 * escapes, and CsvField quotes a CSV field only when it holds a comma, quote, CR or LF.
 */
#include "report/read/Printable.h"

#include <cstdio>

namespace {

void Escape(unsigned char Byte, std::string* Into) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "\\x%02x", Byte);
  *Into += Text;
}

} // namespace

std::string Printable(std::string_view Text) {
  std::string Shown;
  Shown.reserve(Text.size());
  for (std::size_t Index = 0; Index < Text.size(); ++Index) {
    const auto Byte = static_cast<unsigned char>(Text[Index]);
    // A C1 control is 0xC2 followed by a byte from 0x80 to 0x9F; both bytes are escaped and the
    // second is skipped, so C2 85 becomes \xc2\x85.
    const bool C1 = Byte == 0xC2 && Index + 1 < Text.size() &&
                    static_cast<unsigned char>(Text[Index + 1]) >= 0x80 &&
                    static_cast<unsigned char>(Text[Index + 1]) <= 0x9F;
    if (C1) {
      Escape(Byte, &Shown);
      Escape(static_cast<unsigned char>(Text[++Index]), &Shown);
    } else if (Byte < 0x20 || Byte == 0x7F) {
      Escape(Byte, &Shown);
    } else {
      Shown += Text[Index];
    }
  }
  return Shown;
}

std::string CsvField(std::string_view Text) {
  if (Text.find_first_of(",\"\r\n") == std::string_view::npos)
    return std::string(Text);
  std::string Quoted = "\"";
  for (const char Character : Text)
    Quoted += Character == '"' ? std::string("\"\"") : std::string(1, Character);
  return Quoted + "\"";
}
