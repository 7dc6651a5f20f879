/*
 * Reads length-prefixed values and the file header through a stream whose position is shared by a
 * reader and its sub-readers. BlockLength checks a length against the bound before ReadBytes or
 * ReadString takes the content. ReadHeader must run first on a file, as it leaves the position
 * where the body begins.
 */
#include "tables/TableReader.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "common/Utf8.h"

namespace table {

std::string_view Describe(HeaderResult result) {
  switch (result) {
    case HeaderResult::Ok:
      return "ok";
    case HeaderResult::NotTT:
      return "the first string is not \"TT\"";
    case HeaderResult::WrongVersion:
      return "the version is not 4";
    case HeaderResult::WrongBuildId:
      return "the build id differs from the expected one";
    case HeaderResult::WrongDigest:
      return "the digest does not match the content";
  }
  // Reached by a value cast from a number outside the enumerators.
  return "unknown header result";
}

std::string Digest(std::span<const uint8_t> bytes) {
  unsigned char md5[16];
  unsigned int size = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), md5, &size, EVP_md5(), nullptr))
    throw std::runtime_error("MD5 failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(32, '0');
  for (int i = 0; i < 16; ++i) {
    // The high half comes first: byte 0x5e gives "5e".
    hex[2 * i] = kHex[md5[i] >> 4];
    hex[2 * i + 1] = kHex[md5[i] & 15];
  }
  return hex;
}

TableReader::TableReader(TableStream& stream) : stream_(&stream), bound_(stream.Length()) {}

TableReader::TableReader(TableReader& parent, int64_t bound) : stream_(parent.stream_), bound_(bound) {
  // A bound equal to the position is accepted and makes an empty record.
  if (bound < stream_->Position() || bound > parent.bound_) TableStream::OutOfBound();
}

HeaderResult TableReader::ReadHeader(std::optional<std::string_view> expectedBuildId) {
  // A file too short for one of these reads throws instead of returning a result.
  if (ReadString() != "TT") return HeaderResult::NotTT;
  if (ReadInt32() != kVersion) return HeaderResult::WrongVersion;
  std::string buildId = ReadString();
  if (expectedBuildId && buildId != *expectedBuildId) return HeaderResult::WrongBuildId;
  // Must be read before hashing: it moves the position past itself, to where Rest() starts.
  std::string digest = ReadString();

  // Everything after the digest string, to the end of the stream (not to the bound).
  return digest == Digest(stream_->Rest()) ? HeaderResult::Ok : HeaderResult::WrongDigest;
}

size_t TableReader::BlockLength() {
  int32_t length = ReadInt32();
  // A negative length would pass Require, which tests for too large, and then become a huge
  // size_t.
  if (length < 0) TableStream::OutOfBound();
  Require(length);
  return static_cast<size_t>(length);
}

std::vector<uint8_t> TableReader::ReadBytes() {
  size_t length = BlockLength();
  const uint8_t* at = stream_->Take(length);
  return std::vector<uint8_t>(at, at + length);
}

std::string TableReader::ReadString() {
  size_t length = BlockLength();
  // The position moves by the stored length, though the decoded string can be longer, as U+FFFD
  // takes three bytes.
  return utf8::Decode(std::string_view(reinterpret_cast<const char*>(stream_->Take(length)), length));
}

}  // namespace table
