// SHA-256 (FIPS 180-4) of a byte string, as 64 lowercase hex digits: what
// identifies the program a recording ran, on every platform.
#pragma once

#include <string>
#include <string_view>

std::string Sha256Hex(std::string_view Bytes);
