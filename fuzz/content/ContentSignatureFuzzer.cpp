// Feeds arbitrary text to the content signature reader as a content server would, and checks
// it against a version file signed with a fixed key. A text is either refused or read into a
// signature that writes back to exactly that text (one text per signature); and only the
// real signature of the version file verifies.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ContentSignature.h"

namespace {

// The set the seed "signed" was made for: velmora pack scripts --sign over two scripts.
constexpr std::string_view kVersionText =
    R"({"isExtractAll":true,"isDownloadAll":true,"files":{"l_main.sc":"683a5d2ee86c0c7c584b35b35da3c6a4",)"
    R"("l_ui_panel.sc":"c19c57fc92bbb2704a30666a5bab227b","Script":"cc9ecb1ee9fcff014cd0aaec141a51b2"},)"
    R"("patchVersion":21})";
constexpr std::string_view kPublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEACTGqujUBYGNgoDvUtyljpmV4CxA8Z2dkLIOWj+yFuv0=\n"
    "-----END PUBLIC KEY-----\n";
constexpr std::string_view kSignatureHex =
    "c3847d1ea9bf586b0e5089da1767c82bcdb9c397b594dc3aa1f01240f3795a16d8b4e79c607b75d93cd5266c6705b240995845c7"
    "7"
    "9f7d9ed95617fe11598fe05";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<Velmora::SigningKey> trusted{
      Velmora::SigningKey::FromPublicPem(kPublicKey, "fuzz")};
  static const Velmora::ScriptVersionData record = [] {
    Velmora::ScriptVersionData r;
    r.FromText(kVersionText);
    return r;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto signature = Velmora::ContentSignature::Parse(text);
    if (signature.Text() != text) std::abort();
  } catch (const std::runtime_error&) {
  }
  try {
    Velmora::ContentSignature::Verify("script_version", kVersionText, record.files, text, trusted);
    if (text.find(kSignatureHex) == std::string_view::npos) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
