#pragma once
// Decoding of UTF-8 text that comes from outside (table files, decrypted bytes): every
// ill-formed sequence becomes U+FFFD, one replacement per maximal ill-formed subpart, so
// the result is always valid UTF-8 and well-formed input comes back unchanged.

#include <string>
#include <string_view>

namespace utf8 {

std::string Decode(std::string_view bytes);

}  // namespace utf8
