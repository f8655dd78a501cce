#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>

#include "platform/net/echo_reply.h"

namespace quillark {

// One ICMP socket that carries any number of echoes at once, each tagged by
// the socket's identifier and a sequence number of the caller's choosing.
//
// A ping socket gets its identifier from the kernel (its port) and only
// receives replies carrying it. A raw socket sees every ICMP packet of the
// host (other programs' replies, on loopback even our own requests); a kernel
// filter attached to it passes only echo replies with our identifier, and
// the same check is made on what is read.
class IcmpEchoSocket {
  public:
    enum class Kind {
        kNone,  // neither kind may be opened: echoes cannot be sent
        kPing,  // unprivileged ping socket (SOCK_DGRAM, IPPROTO_ICMP)
        kRaw,   // raw ICMP socket: root or CAP_NET_RAW
    };

    // An echo reply as read, with the address it came from.
    struct Received {
        EchoReply reply;
        in_addr source;
    };

    // The kind this process uses, decided by the first call that gets a
    // definite answer (a shortage of descriptors decides nothing).
    static Kind ProcessKind();
    // The same; when it gives kNone, `error` is the errno of the last refusal
    // (EMFILE for a shortage, EACCES or EPERM for want of the right).
    static Kind ProcessKind(int& error);

    // Opens a non-blocking socket of `kind`; a raw socket tags its echoes
    // with `raw_identifier`. See IsOpen and OpenError.
    IcmpEchoSocket(Kind kind, std::uint16_t raw_identifier);
    ~IcmpEchoSocket();
    IcmpEchoSocket(const IcmpEchoSocket&) = delete;
    IcmpEchoSocket& operator=(const IcmpEchoSocket&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // errno of the failed open; 0 when open.
    int OpenError() const { return open_error_; }
    int Descriptor() const { return fd_; }
    Kind SocketKind() const { return kind_; }
    // The identifier our replies carry.
    std::uint16_t Identifier() const { return identifier_; }

    // Sends one echo request without payload: 0, or the errno of the failure.
    int Send(const in_addr& target, std::uint16_t sequence);

    // Reads one waiting packet. False when nothing is waiting; otherwise
    // true, with `received` set when the packet was one of our echo replies.
    bool ReadOne(std::optional<Received>& received);

  private:
    static Kind DetectKind(bool& decided, int& error);

    void AttachReplyFilter();
    void EnlargeReceiveBuffer();
    bool LearnPingIdentifier();

    Kind kind_;
    int fd_ = -1;
    int open_error_ = 0;
    std::uint16_t identifier_;
};

}  // namespace quillark
