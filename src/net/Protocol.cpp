// Net::Protocol: forwarding between the login client and the transport.

#include "net/Protocol.h"

#include "net/LoginClient.h"

namespace Net {

// The transport and its disconnect handler both keep this object's address, so it must not move or
// be destroyed while they can still call it.
Protocol::Protocol(LoginClient& client, std::shared_ptr<asio::ip::tcp::socket> socket,
                   Transporter::Strand strand, std::weak_ptr<void> owner)
    : _client(client), _transporter(std::move(socket), *this, std::move(strand), std::move(owner)) {
  _transporter.onDisconnect = [this] { Disconnect(); };
}

void Protocol::Send(std::vector<uint8_t> packet) {
  if (!packet.empty()) _transporter.Send(std::move(packet));
}

void Protocol::ProcessMessage(const std::vector<uint8_t>& bytes) {
  _client.ProcessMessage(bytes);
}

// Reached through onDisconnect when the transport reports a loss; Close goes straight to the
// transport instead.
void Protocol::Disconnect() {
  _client.Disconnect();
}

}  // namespace Net
