#pragma once
// sproto's zero-packing. The input is taken in 8-byte words, the last one padded with zeros.
// A word becomes a tag byte (bit i set when byte i is non-zero) followed by its non-zero
// bytes; a word of 8 non-zero bytes starts a raw run "ff N" + (N+1)*8 bytes copied as they
// are, which the following words with at least 6 non-zero bytes join, up to 256 words.
//   08 00 00 00 03 00 02 00  19 00 00 00 aa 01 00 00  <->  51 08 03 02  31 19 aa 01

#include <cstddef>
#include <cstdint>

namespace sproto {

// The most bytes Pack can write for `size` input bytes: size + 2*ceil(size/2048) + 2.
size_t PackBound(size_t size);

// Writes the packed form of [src, src+size) to `out` (PackBound(size) bytes) and returns
// its length.
size_t Pack(const uint8_t* src, size_t size, uint8_t* out);

// The unpacked length of a packed stream (always a multiple of 8), or -1 when the stream
// is cut short.
int64_t UnpackedSize(const uint8_t* src, size_t size);

// Unpacks a stream that UnpackedSize accepted into `out` (UnpackedSize bytes).
void Unpack(const uint8_t* src, size_t size, uint8_t* out);

}  // namespace sproto
