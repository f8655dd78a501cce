#include "platform/net/icmp_echo_socket.h"

#include <linux/filter.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/net/internet_checksum.h"

namespace quillark {

namespace {

constexpr size_t kIcmpHeaderLength = 8;
// Room for the replies of a few thousand echoes sent in one burst, which
// arrive faster than one thread reads them.
constexpr int kReceiveBufferBytes = 4 << 20;

// Errors that say nothing about permission: the next call may succeed.
bool IsShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void WriteBigEndian16(unsigned char* data, uint16_t value) {
    data[0] = static_cast<unsigned char>(value >> 8);
    data[1] = static_cast<unsigned char>(value & 0xFF);
}

int SocketType(IcmpEchoSocket::Kind kind) {
    return kind == IcmpEchoSocket::Kind::kPing ? SOCK_DGRAM : SOCK_RAW;
}

}  // namespace

IcmpEchoSocket::Kind IcmpEchoSocket::DetectKind(bool& decided, int& error) {
    bool shortage = false;
    for (Kind kind : {Kind::kPing, Kind::kRaw}) {
        const int fd = socket(AF_INET, SocketType(kind) | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            close(fd);
            decided = true;
            return kind;
        }
        // A shortage is the reason to give: the right may well be there.
        if (IsShortage(errno)) {
            shortage = true;
            error = errno;
        } else if (!shortage) {
            error = errno;
        }
    }
    decided = !shortage;
    return Kind::kNone;
}

IcmpEchoSocket::Kind IcmpEchoSocket::ProcessKind() {
    int error = 0;
    return ProcessKind(error);
}

IcmpEchoSocket::Kind IcmpEchoSocket::ProcessKind(int& error) {
    static std::atomic<Kind> decided_kind{Kind::kNone};
    static std::atomic<bool> is_decided{false};
    static std::mutex deciding;

    // A decided kNone was a refusal of the right.
    error = EACCES;
    if (is_decided.load(std::memory_order_acquire)) {
        return decided_kind.load(std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> lock(deciding);
    if (!is_decided.load(std::memory_order_relaxed)) {
        bool decided = false;
        const Kind kind = DetectKind(decided, error);
        if (!decided) {
            return Kind::kNone;
        }
        // No kind at all is reported by the front ends, in their own way
        // (SystemNetworkProbe::EchoPermissionProblem gives the fix).
        decided_kind.store(kind, std::memory_order_relaxed);
        is_decided.store(true, std::memory_order_release);
    }
    return decided_kind.load(std::memory_order_relaxed);
}

IcmpEchoSocket::IcmpEchoSocket(Kind kind, std::uint16_t raw_identifier)
    : kind_(kind), identifier_(raw_identifier) {
    if (kind_ == Kind::kNone) {
        open_error_ = EPERM;
        return;
    }
    fd_ = socket(AF_INET, SocketType(kind_) | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd_ < 0) {
        open_error_ = errno;
        return;
    }
    EnlargeReceiveBuffer();
    if (kind_ == Kind::kRaw) {
        AttachReplyFilter();
    } else if (!LearnPingIdentifier()) {
        open_error_ = errno;
        close(fd_);
        fd_ = -1;
    }
}

IcmpEchoSocket::~IcmpEchoSocket() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void IcmpEchoSocket::EnlargeReceiveBuffer() {
    // The forced size needs CAP_NET_ADMIN; otherwise the kernel caps the
    // ordinary request at net.core.rmem_max.
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes,
                   sizeof kReceiveBufferBytes) != 0) {
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    }
}

bool IcmpEchoSocket::LearnPingIdentifier() {
    // Binding to port 0 makes the kernel choose the identifier now, so that
    // replies can be told from another socket's before the first send.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return false;
    }
    identifier_ = ntohs(local.sin_port);
    return true;
}

void IcmpEchoSocket::AttachReplyFilter() {
    // Classic BPF over the IPv4 packet: X = IP header length, then the ICMP
    // type and identifier must be ours. Should the kernel refuse the filter,
    // ReadOne still sorts the packets, only more slowly.
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier_, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    setsockopt(fd_, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

int IcmpEchoSocket::Send(const in_addr& target, std::uint16_t sequence) {
    if (fd_ < 0) {
        return EBADF;
    }
    // A ping socket replaces the identifier with its own and computes the
    // checksum itself; a raw socket sends the header exactly as written.
    unsigned char packet[kIcmpHeaderLength] = {ICMP_ECHO, 0};
    WriteBigEndian16(packet + 4, identifier_);
    WriteBigEndian16(packet + 6, sequence);
    WriteBigEndian16(packet + 2, InternetChecksum(packet, sizeof packet));

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr = target;
    ssize_t sent;
    do {
        sent = sendto(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&destination),
                      sizeof destination);
    } while (sent < 0 && errno == EINTR);
    if (sent == static_cast<ssize_t>(sizeof packet)) {
        return 0;
    }
    return sent < 0 ? errno : EMSGSIZE;
}

bool IcmpEchoSocket::ReadOne(std::optional<Received>& received) {
    received.reset();
    if (fd_ < 0) {
        return false;
    }
    unsigned char packet[1500];
    sockaddr_in source{};
    socklen_t source_length = sizeof source;
    ssize_t length;
    do {
        length = recvfrom(fd_, packet, sizeof packet, MSG_DONTWAIT,
                          reinterpret_cast<sockaddr*>(&source), &source_length);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        // EAGAIN: nothing waits. Anything else (a pending ICMP error on a
        // ping socket, say) was consumed by this call: look again.
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
    const std::optional<EchoReply> reply =
        EchoReply::Parse(packet, static_cast<size_t>(length), kind_ == Kind::kRaw);
    // On a ping socket the kernel delivers only replies to our identifier.
    if (reply && (kind_ == Kind::kPing || reply->identifier == identifier_)) {
        received = Received{*reply, source.sin_addr};
    }
    return true;
}

}  // namespace quillark
