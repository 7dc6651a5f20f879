#pragma once
// Net::Protocol: joins the login client and its transport. Outgoing packets go to the
// transport, incoming lines to the client. Runs on the login client's strand.

#include <memory>
#include <vector>

#include "net/Transporter.h"

namespace Net {

class LoginClient;

class Protocol {
 public:
  // Creates the transport on the socket; Start begins reading.
  Protocol(LoginClient& client, std::shared_ptr<asio::ip::tcp::socket> socket, Transporter::Strand strand,
           std::weak_ptr<void> owner);

  void Start() { _transporter.Start(); }
  // An empty packet is dropped.
  void Send(std::vector<uint8_t> packet);
  void ProcessMessage(const std::vector<uint8_t>& bytes);
  void Disconnect();
  void Close() { _transporter.Close(); }

 private:
  LoginClient& _client;
  Transporter _transporter;
};

}  // namespace Net
