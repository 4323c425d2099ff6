#include "host/udp/UdpSocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <string>
#include <vector>

namespace Host {

namespace asio = boost::asio;
using boost::asio::ip::udp;

struct UdpSocket::Impl {
    asio::io_context io;
    udp::socket socket{io};
    std::mutex sendLock;
    std::vector<std::uint8_t> receiveBuffer;
    udp::endpoint sender;
    ReceiveHandler handler;

    void ArmReceive()
    {
        socket.async_receive_from(asio::buffer(receiveBuffer), sender,
                                  [this](const boost::system::error_code& error, std::size_t size) {
                                      if (error == asio::error::operation_aborted || !socket.is_open()) {
                                          return;
                                      }
                                      if (!error && handler && sender.address().is_v4()) {
                                          handler(Ipv4Endpoint{sender.address().to_v4().to_uint(), sender.port()},
                                                  receiveBuffer.data(), size);
                                      }
                                      // Armed again whatever the outcome, so one bad datagram
                                      // never ends the receiving.
                                      ArmReceive();
                                  });
    }
};

UdpSocket::UdpSocket() : impl_(std::make_unique<Impl>()) {}

UdpSocket::~UdpSocket()
{
    Close();
}

std::uint16_t UdpSocket::Open(std::uint16_t port, ReceiveHandler handler)
{
    boost::system::error_code error;
    impl_->socket.open(udp::v4(), error);
    if (!error) {
        impl_->socket.bind(udp::endpoint(asio::ip::address_v4::any(), port), error);
    }
    // Made non-blocking once, here, before the receive and send threads share it: otherwise the
    // first receive marks it so on the receive thread while a send on another thread reads that
    // mark. Sends still wait when the system's buffer is full.
    if (!error) {
        impl_->socket.native_non_blocking(true, error);
    }
    udp::endpoint local;
    if (!error) {
        local = impl_->socket.local_endpoint(error);
    }
    if (error || local.port() == 0) {
        boost::system::error_code ignored;
        impl_->socket.close(ignored);
        return 0;
    }
    impl_->handler = std::move(handler);
    impl_->receiveBuffer.assign(kReceiveBytes, 0);
    return local.port();
}

void UdpSocket::RunReceive()
{
    if (!impl_->socket.is_open()) {
        return;
    }
    impl_->ArmReceive();
    impl_->io.run();
}

void UdpSocket::StopReceive()
{
    impl_->io.stop();
}

bool UdpSocket::Send(const Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size)
{
    const udp::endpoint target(asio::ip::address_v4(to.address), to.port);
    std::lock_guard lock(impl_->sendLock);
    if (!impl_->socket.is_open()) {
        return false;
    }
    boost::system::error_code error;
    impl_->socket.send_to(asio::buffer(data, size), target, 0, error);
    return !error;
}

void UdpSocket::Close()
{
    impl_->io.stop();
    std::lock_guard lock(impl_->sendLock);
    boost::system::error_code ignored;
    impl_->socket.close(ignored);
}

std::optional<Ipv4Endpoint> ResolveUdp4(const char* host, std::uint16_t port)
{
    if (host == nullptr) {
        return std::nullopt;
    }
    // A dotted address needs no resolver, so play over 127.0.0.1 works on a machine whose only
    // interface is loopback.
    boost::system::error_code error;
    const auto numeric = asio::ip::make_address_v4(host, error);
    if (!error) {
        return Ipv4Endpoint{numeric.to_uint(), port};
    }
    // Names resolve without "address configured": it counts loopback as no address at all.
    asio::io_context io;
    udp::resolver resolver(io);
    const auto results = resolver.resolve(udp::v4(), host, std::to_string(port), udp::resolver::numeric_service, error);
    if (error) {
        return std::nullopt;
    }
    for (const auto& entry : results) {
        const auto endpoint = entry.endpoint();
        if (endpoint.address().is_v4()) {
            return Ipv4Endpoint{endpoint.address().to_v4().to_uint(), endpoint.port()};
        }
    }
    return std::nullopt;
}

}  // namespace Host
