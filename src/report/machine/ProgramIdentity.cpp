/*
 * Reads a program file whole and reports its path, size, SHA-256, build ID and schedule mark as
 * key and value pairs under one prefix. BuildId tells ELF from PE by the first bytes. For ELF it
 * walks the program headers to each PT_NOTE segment, then walks the notes inside it to find the
 * GNU build ID. For PE it takes the link timestamp from the COFF header. Offsets read from the
 * file are checked with Holds before the bytes at them are read, and a malformed structure gives
 * "none" rather than an error.
 */
#include "report/machine/ProgramIdentity.h"

#include "report/basics/Sha256.h"
#include "report/read/ScheduleMark.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// A program larger than this is not hashed (lockbench is well under 1 MiB).
constexpr std::uintmax_t HashLimit = 256u << 20;

// Builds an integer from Size bytes starting at Offset, most significant byte first. In
// little-endian order the bytes 01 02 give 0x0201. The caller must have checked the range.
std::uint64_t Unsigned(std::string_view Image, std::size_t Offset, int Size, bool BigEndian) {
  std::uint64_t Value = 0;
  for (int Index = 0; Index < Size; ++Index) {
    const auto Byte = static_cast<unsigned char>(
        Image[Offset + static_cast<std::size_t>(BigEndian ? Index : Size - 1 - Index)]);
    Value = Value << 8 | Byte;
  }
  return Value;
}

// Compares Size with what remains after Offset instead of adding the two, so a huge Size from the
// file cannot overflow. An image of 100 bytes with offset 90 and size 20 fails, because 20 exceeds
// the 10 bytes left.
bool Holds(std::string_view Image, std::uint64_t Offset, std::uint64_t Size) {
  return Offset <= Image.size() && Size <= Image.size() - Offset;
}

// Two lowercase hex digits for each byte, in order.
std::string Hex(std::string_view Bytes) {
  std::string Text;
  for (char Byte : Bytes) {
    char Digits[3];
    std::snprintf(Digits, sizeof Digits, "%02x", static_cast<unsigned char>(Byte));
    Text += Digits;
  }
  return Text;
}

// The NT_GNU_BUILD_ID note among the notes in [Offset, Offset + Size).
std::string GnuBuildId(std::string_view Image, std::uint64_t Offset, std::uint64_t Size,
                       bool BigEndian) {
  // Notes pad their name and descriptor to multiples of 4, so 5 becomes 8 and 4 stays 4.
  const auto Aligned = [](std::uint64_t Value) { return (Value + 3) / 4 * 4; };
  std::uint64_t At = Offset;
  // Each note starts with a 12-byte header: name size, descriptor size and type.
  while (At + 12 <= Offset + Size) {
    const std::uint64_t NameSize = Unsigned(Image, At, 4, BigEndian);
    const std::uint64_t DescriptionSize = Unsigned(Image, At + 4, 4, BigEndian);
    const std::uint64_t Type = Unsigned(Image, At + 8, 4, BigEndian);
    const std::uint64_t Name = At + 12, Description = Name + Aligned(NameSize);
    // Sizes larger than the segment are rejected before they are aligned or added. A note that
    // runs past the segment or the image ends the search empty.
    if (NameSize > Size || DescriptionSize > Size ||
        !Holds(Image, Description, Aligned(DescriptionSize)) ||
        Description + Aligned(DescriptionSize) > Offset + Size)
      return "";
    // Type 3 with the 4-byte name "GNU" and its terminator is the build ID note. Its descriptor
    // bytes become the hex ID.
    if (Type == 3 && NameSize == 4 && Image.substr(Name, 4) == std::string_view("GNU\0", 4))
      return Hex(Image.substr(Description, DescriptionSize));
    At = Description + Aligned(DescriptionSize);
  }
  return "";
}

std::string ElfBuildId(std::string_view Image) {
  // Byte 4 gives the class (1 for 32-bit, 2 for 64-bit) and byte 5 the byte order (1 for little, 2
  // for big). The header is 52 or 64 bytes long to match.
  const bool Wide = Image[4] == 2, BigEndian = Image[5] == 2;
  if ((Image[4] != 1 && !Wide) || (Image[5] != 1 && !BigEndian) || !Holds(Image, 0, Wide ? 64 : 52))
    return "";
  // Reads the program header table's offset, the size of one entry and the number of entries from
  // the fixed places for that class.
  const std::uint64_t Table = Unsigned(Image, Wide ? 0x20 : 0x1c, Wide ? 8 : 4, BigEndian);
  const std::uint64_t EntrySize = Unsigned(Image, Wide ? 0x36 : 0x2a, 2, BigEndian);
  const std::uint64_t Entries = Unsigned(Image, Wide ? 0x38 : 0x2c, 2, BigEndian);
  for (std::uint64_t Entry = 0; Entry < Entries; ++Entry) {
    const std::uint64_t Header = Table + Entry * EntrySize;
    if (!Holds(Image, Header, Wide ? 56 : 32))
      return "";
    if (Unsigned(Image, Header, 4, BigEndian) != 4) // PT_NOTE
      continue;
    // In a program header the file offset is at 4 or 8 and the file size at 16 or 32, for 32-bit
    // or 64-bit.
    const std::uint64_t Offset = Unsigned(Image, Header + (Wide ? 8 : 4), Wide ? 8 : 4, BigEndian);
    const std::uint64_t Size = Unsigned(Image, Header + (Wide ? 32 : 16), Wide ? 8 : 4, BigEndian);
    if (!Holds(Image, Offset, Size))
      return "";
    const std::string Id = GnuBuildId(Image, Offset, Size, BigEndian);
    if (!Id.empty())
      return Id;
  }
  return "";
}

} // namespace

// An ELF file with no build ID note still answers "none", the same as an unknown format.
std::string BuildId(std::string_view Image) {
  if (Image.size() >= 16 && Image.substr(0, 4) == "\x7f"
                                                  "ELF") {
    const std::string Id = ElfBuildId(Image);
    return Id.empty() ? "none" : "ELF build ID " + Id;
  }
  if (Image.size() >= 64 && Image.substr(0, 2) == "MZ") {
    // The 4-byte value at 0x3c gives where the PE header starts. The timestamp sits 8 bytes past
    // the "PE\0\0" signature, after the 2-byte machine and the 2-byte section count.
    const std::uint64_t Header = Unsigned(Image, 0x3c, 4, false);
    if (Holds(Image, Header, 12) && Image.substr(Header, 4) == std::string_view("PE\0\0", 4)) {
      char Stamp[32];
      std::snprintf(Stamp, sizeof Stamp, "%08llx",
                    static_cast<unsigned long long>(Unsigned(Image, Header + 8, 4, false)));
      return std::string("PE timestamp ") + Stamp;
    }
  }
  return "none";
}

std::vector<std::pair<std::string, std::string>> ProgramFacts(const std::string& Path,
                                                              const std::string& Prefix) {
  std::error_code Error;
  // If the path cannot be made absolute, it is reported as given.
  const std::filesystem::path Absolute = std::filesystem::absolute(Path, Error);
  std::vector<std::pair<std::string, std::string>> Facts = {
      {Prefix, Error ? Path : Absolute.string()}};
  const std::uintmax_t Size = std::filesystem::file_size(Path, Error);
  // A failed size query or a file over HashLimit stops here, after the path. The sha256 fact then
  // says why, and no size, build ID or schedule fact follows.
  if (Error || Size > HashLimit) {
    Facts.emplace_back(Prefix + "_sha256",
                       Error ? "unknown: " + Error.message() : "not computed: larger than 256 MiB");
    return Facts;
  }
  std::ifstream Stream(Path, std::ios::binary);
  const std::string Image{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  // Reading to the end leaves the stream at end of file, which counts as a full read. Any other
  // bad state means the file was not wholly read.
  if (!Stream.good() && !Stream.eof()) {
    Facts.emplace_back(Prefix + "_sha256", "unknown: the file could not be read");
    return Facts;
  }
  Facts.emplace_back(Prefix + "_size", std::to_string(Image.size()) + " bytes");
  Facts.emplace_back(Prefix + "_sha256", Sha256Hex(Image));
  Facts.emplace_back(Prefix + "_build_id", BuildId(Image));
  // The schedule mark is searched for in the same bytes that were hashed.
  const std::string Schedule = FindScheduleMark(Image);
  Facts.emplace_back(Prefix + "_schedule", Schedule.empty() ? NoScheduleMark : Schedule);
  return Facts;
}
