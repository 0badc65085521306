#include "report/basics/Printable.h"

#include <cstdio>

namespace {

void Escape(unsigned char Byte, std::string* Into) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "\\x%02x", Byte);
  *Into += Text;
}

} // namespace

namespace {

// The length of the well-formed UTF-8 sequence at Text[Index], or 0 when the
// bytes there are not one. Overlong forms, surrogates and values beyond
// U+10FFFF are not well formed.
std::size_t SequenceLength(std::string_view Text, std::size_t Index) {
  const auto At = [&Text](std::size_t Place) { return static_cast<unsigned char>(Text[Place]); };
  const unsigned char Lead = At(Index);
  std::size_t Length = 0;
  unsigned char Low = 0x80, High = 0xBF; // the second byte's range
  if (Lead >= 0xC2 && Lead <= 0xDF)
    Length = 2;
  else if (Lead >= 0xE0 && Lead <= 0xEF)
    Length = 3, Low = Lead == 0xE0 ? 0xA0 : 0x80, High = Lead == 0xED ? 0x9F : 0xBF;
  else if (Lead >= 0xF0 && Lead <= 0xF4)
    Length = 4, Low = Lead == 0xF0 ? 0x90 : 0x80, High = Lead == 0xF4 ? 0x8F : 0xBF;
  if (Length == 0 || Index + Length > Text.size() || At(Index + 1) < Low || At(Index + 1) > High)
    return 0;
  for (std::size_t Next = 2; Next < Length; ++Next)
    if (At(Index + Next) < 0x80 || At(Index + Next) > 0xBF)
      return 0;
  return Length;
}

} // namespace

std::string Printable(std::string_view Text) {
  std::string Shown;
  Shown.reserve(Text.size());
  for (std::size_t Index = 0; Index < Text.size();) {
    const auto Byte = static_cast<unsigned char>(Text[Index]);
    if (Byte < 0x80) {
      if (Byte < 0x20 || Byte == 0x7F)
        Escape(Byte, &Shown);
      else
        Shown += Text[Index];
      ++Index;
      continue;
    }
    // Well-formed UTF-8 is shown as it is, but for the C1 controls
    // (U+0080 to U+009F); any other byte from 0x80 up, 8-bit C1 controls
    // such as CSI (0x9B) among them, is escaped on its own.
    const std::size_t Length = SequenceLength(Text, Index);
    const bool C1 =
        Length == 2 && Byte == 0xC2 && static_cast<unsigned char>(Text[Index + 1]) <= 0x9F;
    if (Length == 0 || C1) {
      for (std::size_t Part = 0; Part < (C1 ? 2 : 1); ++Part)
        Escape(static_cast<unsigned char>(Text[Index + Part]), &Shown);
      Index += C1 ? 2 : 1;
    } else {
      Shown.append(Text.substr(Index, Length));
      Index += Length;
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
