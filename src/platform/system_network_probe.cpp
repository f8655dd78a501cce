/*
 * Resolves host names, picks the IPv4 address an echo goes to, explains missing echo permission,
 * and times one ICMP echo. EchoOnce calls EchoTarget, which takes a digits-and-dots host as an
 * address and resolves any other name. Then IcmpEchoSocket::ProcessKind chooses the socket kind.
 * Each echo opens its own socket, so calls share no state.
 */
#include "platform/system_network_probe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/gbk_literal.h"
#include "platform/icmp_echo_socket.h"
#include "platform/text_codec.h"

namespace quillark {

namespace {

// An empty host also passes this test, which is why EchoTarget rejects empty text first.
bool LooksNumeric(const std::string& host) {
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// The running program's real path, quoted for a shell when it needs it.
std::string ProgramPathForShell() {
    std::error_code error;
    // /proc/self/exe links to the running executable. Without it the bare name is used.
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || path.empty()) {
        return "quillark";
    }
    // A path made only of these characters means the same to a shell when unquoted.
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    });
    if (plain) {
        return path;
    }
    std::string quoted = "'";
    // Each ' closes the quoting, adds an escaped quote and reopens it, so /a b's becomes '/a
    // b'\''s'.
    for (char c : path) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// RFC 6761: names under "invalid" never resolve, so asking a name server
// about one only waits (and sends a query off the machine).
bool IsReservedInvalidName(std::string host) {
    // A trailing dot makes the name absolute, and "host.invalid." must match like "host.invalid".
    if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    // Names compare without case, so "X.INVALID" is caught too.
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The leading dot stops "notinvalid" from matching.
    return host == "invalid" || host.ends_with(".invalid");
}

struct AddrinfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

std::string SystemNetworkProbe::ResolveHost(const std::string& host) const {
    if (host.empty() || IsReservedInvalidName(host)) {
        return {};
    }
    // No AI_ADDRCONFIG: on a machine with only loopback configured it makes
    // even "localhost" fail.
    addrinfo hints{};
    // IPv4 only, because the text result is read back with inet_pton(AF_INET).
    hints.ai_family = AF_INET;
    // A socket type keeps getaddrinfo from listing each address once per protocol.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* raw_list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &raw_list) != 0 || raw_list == nullptr) {
        return {};
    }
    // From here the list is freed on every return.
    std::unique_ptr<addrinfo, AddrinfoDeleter> list(raw_list);
    // Only the first address in the list is used.
    const auto* address = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}

std::optional<in_addr> SystemNetworkProbe::EchoTarget(const std::string& host) const {
    if (host.empty()) {
        return std::nullopt;
    }
    // Digits and dots are an address or nothing: the resolver would otherwise
    // read "1.2.3" as 1.2.0.3.
    const std::string dotted = LooksNumeric(host) ? host : ResolveHost(host);
    in_addr address{};
    if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) {
        return std::nullopt;
    }
    if ((ntohl(address.s_addr) >> 24) == 0) {
        return std::nullopt;
    }
    return address;
}

std::string SystemNetworkProbe::EchoPermissionProblem() {
    using namespace literals;
    // kNone means neither kind of echo socket can be opened by this process.
    if (IcmpEchoSocket::ProcessKind() != IcmpEchoSocket::Kind::kNone) {
        return {};
    }
    // The shell commands are ASCII, so their bytes are the same in GBK. Only the program path
    // needs converting.
    return "没有发送 ICMP 回显请求的权限, 无法测量延迟。允许所有用户 ping: "_gbk +
           "sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"" + "; 或只允许本程序: "_gbk +
           "sudo setcap cap_net_raw+ep " + TextCodec::Utf8ToGbk(ProgramPathForShell());
}

int SystemNetworkProbe::EchoOnce(const std::string& host, int timeout_ms) const {
    // A timeout of zero or less gives -1 without sending anything.
    if (timeout_ms <= 0) {
        return -1;
    }
    const std::optional<in_addr> target = EchoTarget(host);
    if (!target) {
        return -1;
    }
    const IcmpEchoSocket::Kind kind = IcmpEchoSocket::ProcessKind();
    if (kind == IcmpEchoSocket::Kind::kNone) {
        return -1;
    }
    IcmpEchoSocket socket(kind);
    if (!socket.IsOpen()) {
        return -1;
    }
    using Clock = std::chrono::steady_clock;
    // The clock starts before the send, so the deadline and the measured time both include
    // sending.
    const Clock::time_point sent = Clock::now();
    if (!socket.SendRequest(*target)) {
        return -1;
    }
    // The deadline is absolute: timeout_ms after the send, however long SendRequest took.
    if (!socket.AwaitReply(sent + std::chrono::milliseconds(timeout_ms))) {
        return -1;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    return static_cast<int>(elapsed.count());
}

}  // namespace quillark
