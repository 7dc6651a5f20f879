/*
 * Sets up a stream over bytes it owns or only views, loads a whole file into the owning kind, and
 * throws the error that failed bounds checks share.
 */
#include "tables/TableStream.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace table {

// owned_ is declared before bytes_, so the vector is filled before the view of it is taken.
TableStream::TableStream(std::vector<uint8_t> bytes) : owned_(std::move(bytes)), bytes_(owned_) {}

TableStream::TableStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

TableStream TableStream::FromFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg gives -1 on failure, which the cast below would turn into an enormous vector size.
  if (size < 0) throw std::runtime_error("cannot read " + path.string());
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
    throw std::runtime_error("cannot read " + path.string());
  return TableStream(std::move(bytes));
}

void TableStream::OutOfBound() {
  throw std::runtime_error("Out of struct bound");
}

}  // namespace table
