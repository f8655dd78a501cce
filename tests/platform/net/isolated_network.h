#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace quillark::testing {

// A private network namespace for echo tests that must control who answers:
// loopback up, and optionally echo requests to one 127.0.x.0/24 block dropped
// on arrival so that they are sent but never answered.
class IsolatedNetwork {
  public:
    // Whether this process can build one (root, namespaces, nftables);
    // `reason` says why not.
    static bool IsAvailable(std::string& reason);

    // Moves the calling thread (and the threads and processes it starts
    // afterwards) into a new namespace with loopback up.
    static bool Enter();

    // Drops echo requests to 127.0.`third_octet`.0/24 as they arrive.
    static bool DropEchoRequestsTo(int third_octet);

    // Drops TCP segments to `address` (one address or a block, e.g.
    // "127.0.2.0/24") and `port` as they arrive: connects there are never
    // answered.
    static bool DropTcpTo(const std::string& address, int port);

    // Drops every third SYN (the first, the fourth, ...) to `address` and
    // `port` as it arrives, so that of three connects in a row the first
    // is lost and the other two answered.
    static bool DropEveryThirdSynTo(const std::string& address, int port);

    // Makes the kernel of this namespace answer no echo request.
    static bool IgnoreEchoRequests();

    // Lets every group open ping sockets in this namespace (true), or no group (false).
    static bool AllowPingSockets(bool allowed);

    // Removes CAP_NET_RAW from this process, so raw sockets are refused even to root.
    static bool DropRawSocketCapability();

    // Enters a namespace (as Enter) and a mount namespace where
    // /etc/resolv.conf names a name server on 127.0.0.53 that takes queries
    // and never answers. Gives that server's socket, from which a test can
    // read the queries that reached it; -1 when it could not be set up.
    static int UseSilentNameServer();
};

namespace isolated_network_detail {

inline bool BringLoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

inline bool RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace isolated_network_detail

inline bool IsolatedNetwork::IsAvailable(std::string& reason) {
    if (geteuid() != 0) {
        reason = "needs root to create a network namespace and filter rules";
        return false;
    }
    // Try it in a throw-away child so this process keeps its namespace.
    const pid_t child = fork();
    if (child == 0) {
        _exit(Enter() && DropEchoRequestsTo(9) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        reason = "cannot create a network namespace with an nftables rule (unshare, nft)";
        return false;
    }
    return true;
}

inline bool IsolatedNetwork::Enter() {
    return unshare(CLONE_NEWNET) == 0 && isolated_network_detail::BringLoopbackUp();
}

inline bool IsolatedNetwork::DropEchoRequestsTo(int third_octet) {
    const std::string block = "127.0." + std::to_string(third_octet) + ".0/24";
    return isolated_network_detail::RunQuietly("nft add table ip quillark_test") &&
           isolated_network_detail::RunQuietly(
               "nft add chain ip quillark_test incoming "
               "'{ type filter hook input priority 0; }'") &&
           isolated_network_detail::RunQuietly("nft add rule ip quillark_test incoming ip daddr " +
                                               block + " icmp type echo-request drop");
}

namespace isolated_network_detail {

inline bool AddInputRule(const std::string& rule) {
    return RunQuietly("nft add table ip quillark_test") &&
           RunQuietly(
               "nft add chain ip quillark_test incoming '{ type filter hook input priority 0; "
               "}'") &&
           RunQuietly("nft add rule ip quillark_test incoming " + rule);
}

}  // namespace isolated_network_detail

inline bool IsolatedNetwork::DropTcpTo(const std::string& address, int port) {
    return isolated_network_detail::AddInputRule("ip daddr " + address + " tcp dport " +
                                                 std::to_string(port) + " drop");
}

inline bool IsolatedNetwork::DropEveryThirdSynTo(const std::string& address, int port) {
    return isolated_network_detail::AddInputRule(
        "ip daddr " + address + " tcp dport " + std::to_string(port) +
        " 'tcp flags & (syn | ack) == syn' numgen inc mod 3 0 drop");
}

inline bool IsolatedNetwork::IgnoreEchoRequests() {
    std::ofstream setting("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    setting << "1\n";
    setting.close();
    return static_cast<bool>(setting);
}

inline bool IsolatedNetwork::AllowPingSockets(bool allowed) {
    std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
    range << (allowed ? "0 2147483647" : "1 0") << '\n';
    range.close();
    return static_cast<bool>(range);
}

inline bool IsolatedNetwork::DropRawSocketCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    const unsigned int bit = 1u << (CAP_NET_RAW % 32);
    data[CAP_NET_RAW / 32].effective &= ~bit;
    data[CAP_NET_RAW / 32].permitted &= ~bit;
    return syscall(SYS_capset, &header, data) == 0;
}

inline int IsolatedNetwork::UseSilentNameServer() {
    if (!Enter() || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return -1;
    }
    char path[] = "/tmp/quillark-resolv-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) {
        return -1;
    }
    const std::string config = "nameserver 127.0.0.53\noptions timeout:30 attempts:1\n";
    const bool written =
        write(file, config.data(), config.size()) == static_cast<ssize_t>(config.size());
    close(file);
    const bool mounted = written && mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    unlink(path);
    const int server = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(0x7F000035);  // 127.0.0.53
    if (!mounted || server < 0 ||
        bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    return server;  // the test's process ends with it open
}

}  // namespace quillark::testing

// Skips the test where no isolated network can be had; otherwise makes death
// tests fork and exec afresh, as a child that enters a namespace needs.
#define SKIP_WITHOUT_ISOLATED_NETWORK()                                                    \
    do {                                                                                   \
        std::string isolated_network_reason;                                               \
        if (!::quillark::testing::IsolatedNetwork::IsAvailable(isolated_network_reason)) { \
            GTEST_SKIP() << "no isolated network: " << isolated_network_reason;            \
        }                                                                                  \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                    \
    } while (false)
