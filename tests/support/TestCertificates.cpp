/*
 * Makes short-lived certificates by running the openssl command in a folder the caller names. The
 * constructor creates a self-signed authority there and Issue signs with its key, so both files
 * must stay in place between the calls. A failing command adds a test failure but does not end the
 * test.
 */
#include "support/TestCertificates.h"

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"

namespace testsupport {
namespace {

void Openssl(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/openssl");
  // Put together before args is moved into the child process, for the failure message.
  const std::string command = [&] {
    std::string line;
    for (const auto& a : args) line += a + " ";
    return line;
  }();
  const Outcome outcome = ChildProcess(std::move(args)).Finish();
  if (outcome.exit != 0) ADD_FAILURE() << command << "failed: " << outcome.out;
}

}  // namespace

TestCa::TestCa(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           (folder_ / "ca.key").string(), "-out", CertFile().string(), "-days", "2", "-subj",
           "/CN=Velmora test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
           "keyUsage=critical,keyCertSign,cRLSign"});
}

TestCa::Issued TestCa::Issue(const std::string& name, const std::string& altNames) const {
  const Issued issued{folder_ / (name + ".pem"), folder_ / (name + ".key")};
  const auto request = folder_ / (name + ".csr");
  const auto extensions = folder_ / (name + ".ext");
  // Signing a request does not copy its extensions by default, so the alternative names go in
  // through this file. The temporary stream closes with the statement, before openssl reads it.
  std::ofstream(extensions) << "subjectAltName=" << altNames
                            << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           issued.key.string(), "-out", request.string(), "-subj", "/CN=" + name});
  Openssl({"x509", "-req", "-in", request.string(), "-CA", CertFile().string(), "-CAkey",
           (folder_ / "ca.key").string(), "-CAcreateserial", "-days", "2", "-extfile", extensions.string(),
           "-out", issued.cert.string()});
  return issued;
}

}  // namespace testsupport
