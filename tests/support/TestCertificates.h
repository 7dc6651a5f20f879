#pragma once
// A certificate authority that a test makes for itself with the openssl command, and the
// server certificates it issues, so that HTTPS tests need no certificate of the system's.

#include <filesystem>
#include <string>

namespace testsupport {

class TestCa {
 public:
  struct Issued {
    std::filesystem::path cert;
    std::filesystem::path key;
  };

  // Writes ca.pem and ca.key into `folder` (made when missing); a test failure when openssl fails.
  explicit TestCa(std::filesystem::path folder);

  // The CA's certificate, the file a client is told to trust.
  std::filesystem::path CertFile() const { return folder_ / "ca.pem"; }

  // A server certificate <name>.pem with its key <name>.key for the subject alternative names
  // `altNames` in openssl's form ("IP:127.0.0.1,DNS:localhost").
  Issued Issue(const std::string& name, const std::string& altNames) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace testsupport
