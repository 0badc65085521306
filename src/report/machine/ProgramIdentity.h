// What identifies the program a recording ran: its path, size, SHA-256, and
// the build ID its format carries (ELF's NT_GNU_BUILD_ID note, a PE image's
// link timestamp). Read from the file's bytes, the same on every platform.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The build ID in Image, as text: "ELF build ID <hex>", "PE timestamp <hex>",
// or "none" when the format carries none or is unknown.
std::string BuildId(std::string_view Image);

// Facts about the program at Path under Prefix: Prefix itself (the path),
// Prefix_size, Prefix_sha256, Prefix_build_id, Prefix_schedule (the rows of
// its schedule mark, or why unknown). When the file cannot be read,
// the facts say why.
std::vector<std::pair<std::string, std::string>> ProgramFacts(const std::string& Path,
                                                              const std::string& Prefix);
