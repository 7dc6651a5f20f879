/*
 * Collects the body of a table file in memory and puts the header in front of it. Values go onto
 * the end of body_; a record starts with a zero size that PatchSize overwrites once its content is
 * written. Finish digests the body as it stands, so it belongs after the last write.
 */
#include "tables/TableWriter.h"

#include <cstring>
#include <stdexcept>

namespace table {
namespace {

void AppendBlock(std::vector<uint8_t>& out, const void* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) throw std::length_error("table value longer than 2 GB");
  const auto length = static_cast<int32_t>(size);
  const auto* lengthBytes = reinterpret_cast<const uint8_t*>(&length);
  out.insert(out.end(), lengthBytes, lengthBytes + sizeof length);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

}  // namespace

void TableWriter::Append(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  body_.insert(body_.end(), bytes, bytes + size);
}

void TableWriter::WriteBytes(std::span<const uint8_t> bytes) {
  AppendBlock(body_, bytes.data(), bytes.size());
}

void TableWriter::WriteString(std::string_view text) {
  AppendBlock(body_, text.data(), text.size());
}

// The size leaves out its own four bytes: with sizeAt 10 and a body of 30 bytes, it is 30 - 10 - 4
// = 16.
void TableWriter::PatchSize(size_t sizeAt) {
  const size_t size = body_.size() - sizeAt - sizeof(int32_t);
  if (size > static_cast<size_t>(INT32_MAX)) throw std::length_error("table record longer than 2 GB");
  const auto length = static_cast<int32_t>(size);
  std::memcpy(body_.data() + sizeAt, &length, sizeof length);
}

std::vector<uint8_t> TableWriter::Finish(std::string_view buildId) const {
  const std::string digest = Digest(body_);
  std::vector<uint8_t> file;
  // The fixed parts take 18 bytes (6 for the "TT" block, 4 for the version, 4 for each of two
  // lengths), which leaves 32 for the digest.
  file.reserve(body_.size() + buildId.size() + 50);
  AppendBlock(file, "TT", 2);
  const int32_t version = TableReader::kVersion;
  const auto* versionBytes = reinterpret_cast<const uint8_t*>(&version);
  file.insert(file.end(), versionBytes, versionBytes + sizeof version);
  AppendBlock(file, buildId.data(), buildId.size());
  AppendBlock(file, digest.data(), digest.size());
  file.insert(file.end(), body_.begin(), body_.end());
  return file;
}

}  // namespace table
