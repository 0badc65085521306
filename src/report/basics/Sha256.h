// SHA-256 (FIPS 180-4) of a byte string, as 64 lowercase hex digits: what
// identifies the program a recording ran, on every platform.
#pragma once

#include <string>
#include <string_view>

std::string Sha256Hex(std::string_view Bytes);

// Whether Digest is the SHA-256 of the text Bytes as record wrote it, with
// LF or with CR LF line ends: a checkout may have turned one into the other.
bool TextDigestMatches(const std::string& Digest, std::string_view Bytes);
