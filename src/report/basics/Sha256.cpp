/*
 * Computes SHA-256 over a byte string held in memory, and checks a stored digest against text
 * whose line ends may have changed. Sha256Hex feeds each full 64-byte block to Compress. It then
 * builds one or two tail blocks holding the remaining bytes, a 0x80 byte and the bit length, and
 * prints the eight state words as hex. TextDigestMatches tries the bytes as given, then with CR LF
 * turned into LF, then with lone LF turned into CR LF.
 */
#include "report/basics/Sha256.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

// One constant per round, picked by the round's index in Compress.
constexpr std::array<std::uint32_t, 64> RoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::uint32_t Rotate(std::uint32_t Value, int Bits) {
  // Right rotation; it is called only with counts from 2 to 25, so neither shift is by 32.
  return (Value >> Bits) | (Value << (32 - Bits));
}

void Compress(std::array<std::uint32_t, 8>& State, const unsigned char* Block) {
  std::array<std::uint32_t, 64> Words{};
  // Words are read big-endian: bytes 0 to 3 of the block become Words[0], with byte 0 as the
  // highest byte.
  for (int Index = 0; Index < 16; ++Index)
    Words[Index] = static_cast<std::uint32_t>(Block[4 * Index]) << 24 |
                   static_cast<std::uint32_t>(Block[4 * Index + 1]) << 16 |
                   static_cast<std::uint32_t>(Block[4 * Index + 2]) << 8 | Block[4 * Index + 3];
  for (int Index = 16; Index < 64; ++Index) {
    const std::uint32_t Low = Words[Index - 15], High = Words[Index - 2];
    Words[Index] = Words[Index - 16] + (Rotate(Low, 7) ^ Rotate(Low, 18) ^ (Low >> 3)) +
                   Words[Index - 7] + (Rotate(High, 17) ^ Rotate(High, 19) ^ (High >> 10));
  }
  // The rounds work on a copy; State gains their result only at the end, added word by word modulo
  // 2^32.
  std::array<std::uint32_t, 8> V = State;
  for (int Index = 0; Index < 64; ++Index) {
    const std::uint32_t Sum1 = Rotate(V[4], 6) ^ Rotate(V[4], 11) ^ Rotate(V[4], 25);
    const std::uint32_t Choose = (V[4] & V[5]) ^ (~V[4] & V[6]);
    const std::uint32_t First = V[7] + Sum1 + Choose + RoundConstants[Index] + Words[Index];
    const std::uint32_t Sum0 = Rotate(V[0], 2) ^ Rotate(V[0], 13) ^ Rotate(V[0], 22);
    const std::uint32_t Majority = (V[0] & V[1]) ^ (V[0] & V[2]) ^ (V[1] & V[2]);
    // Each round moves the eight working words down by one place, and new values enter at
    // positions 0 and 4.
    V = {First + Sum0 + Majority, V[0], V[1], V[2], V[3] + First, V[4], V[5], V[6]};
  }
  for (int Index = 0; Index < 8; ++Index)
    State[Index] += V[Index];
}

} // namespace

std::string Sha256Hex(std::string_view Bytes) {
  std::array<std::uint32_t, 8> State = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::size_t Whole = Bytes.size() / 64 * 64;
  for (std::size_t Offset = 0; Offset < Whole; Offset += 64)
    Compress(State, reinterpret_cast<const unsigned char*>(Bytes.data() + Offset));
  // The tail, a 1 bit, zeros, and the length in bits, in one or two blocks.
  unsigned char Tail[128] = {};
  const std::size_t Left = Bytes.size() % 64;
  for (std::size_t Index = 0; Index < Left; ++Index)
    Tail[Index] = static_cast<unsigned char>(Bytes[Whole + Index]);
  Tail[Left] = 0x80;
  // The 0x80 byte and the 8 length bytes fit after at most 55 data bytes; from 56 on, a second
  // block is needed. Example: 3 bytes put 0x80 at index 3 and the length 24 in bytes 56 to 63,
  // while 60 bytes put the length in bytes 120 to 127.
  const std::size_t TailSize = Left < 56 ? 64 : 128;
  const std::uint64_t Bits = static_cast<std::uint64_t>(Bytes.size()) * 8;
  // The bit length is stored big-endian, with its lowest byte last.
  for (int Index = 0; Index < 8; ++Index)
    Tail[TailSize - 1 - Index] = static_cast<unsigned char>(Bits >> (8 * Index));
  for (std::size_t Offset = 0; Offset < TailSize; Offset += 64)
    Compress(State, Tail + Offset);
  std::string Hex;
  for (std::uint32_t Word : State) {
    char Digits[9];
    std::snprintf(Digits, sizeof Digits, "%08x", static_cast<unsigned>(Word));
    Hex += Digits;
  }
  return Hex;
}

bool TextDigestMatches(const std::string& Digest, std::string_view Bytes) {
  if (Digest == Sha256Hex(Bytes))
    return true;
  std::string Lf, CrLf;
  // Example: "a\r\nb\n" gives Lf "a\nb\n" and CrLf "a\r\nb\r\n"; an existing CR LF pair is kept in
  // CrLf and loses its CR in Lf.
  for (std::size_t At = 0; At < Bytes.size(); ++At) {
    const bool Pair = Bytes[At] == '\r' && At + 1 < Bytes.size() && Bytes[At + 1] == '\n';
    if (Bytes[At] == '\n' && (At == 0 || Bytes[At - 1] != '\r'))
      CrLf += '\r';
    if (!Pair)
      Lf += Bytes[At];
    CrLf += Bytes[At];
  }
  return Digest == Sha256Hex(Lf) || Digest == Sha256Hex(CrLf);
}
