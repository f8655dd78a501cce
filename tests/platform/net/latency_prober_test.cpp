// The prober against real sockets, in network namespaces of the test's own
// where the kernel answers no echo and the test answers them itself: late,
// out of order, twice, with another identifier, from another address; and
// TCP connects to listening, refusing and dropping ports there.
#include "platform/net/latency_prober.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/icmp_echo_socket.h"
#include "platform/net/isolated_network.h"
#include "platform/net/system_network_probe.h"
#include "support/child_check.h"
#include "support/probe_waits.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Echo;
using testing::IsolatedNetwork;

// The deadline for each echo and connect; a timed-out end is expected no earlier than this and
// less than 2 s after it.
constexpr auto kTimeout = 800ms;

in_addr Address(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address;
}

// Ipv4Address takes s_addr as it stands, in network byte order.
Ipv4Address Target(const char* text) {
    return Ipv4Address{Address(text).s_addr};
}

// Every echo's `sent` and `done` calls as the prober makes them.
class Recorder {
  public:
    struct Ended {
        std::string name;
        EchoResult result;
        Clock::duration after;  // from Submit to `done`
    };

    // The Submit time is taken when For is called, so For must be called inside the Submit call
    // for `after` to measure Submit to `done`. `sent` only counts, while `done` records the result
    // under the mutex and wakes WaitForEnded.
    LatencyProber::Handlers For(const std::string& name) {
        const Clock::time_point submitted = Clock::now();
        return {[this] {
                    std::lock_guard lock(mutex_);
                    ++sent_;
                },
                [this, name, submitted](const EchoResult& result) {
                    std::lock_guard lock(mutex_);
                    ended_.push_back({name, result, Clock::now() - submitted});
                    changed_.notify_all();
                }};
    }
    // Returns false when fewer than `count` echoes have ended by the time-out; the predicate is
    // checked again after every wake-up.
    bool WaitForEnded(std::size_t count, Clock::duration timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return ended_.size() >= count; });
    }
    // Returns a copy, so callers can index it while handlers on the prober's threads keep
    // appending.
    std::vector<Ended> EndedSoFar() {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    int Sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

  private:
    // Guards ended_ and sent_, which the prober's handlers change from other threads.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Ended> ended_;
    int sent_ = 0;
};

// Reads the echo requests of the namespace and answers them as told.
class ScriptedResponder {
  public:
    // requester is the request's source (the prober's address) and target is its destination from
    // the IP header; identifier and sequence are in host order.
    struct Request {
        in_addr requester;
        in_addr target;
        std::uint16_t identifier;
        std::uint16_t sequence;
    };

    ScriptedResponder() {
        // A raw ICMP socket sees every ICMP packet arriving in the namespace, the prober's echo
        // requests among them.
        fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        // The raw socket's type filter (ICMP_FILTER of <linux/icmp.h>, whose
        // headers clash with <net/if.h>): the mask lists the types to drop.
        constexpr int kIcmpFilter = 1;
        // Each set bit drops one ICMP type. Every bit but ICMP_ECHO is set, so only echo requests
        // reach Read, never the replies this responder sends.
        const std::uint32_t only_requests = ~(1u << ICMP_ECHO);
        const int on = 1;
        // Answer needs IP_PKTINFO to choose the source address. When either option fails, the
        // socket is closed and IsOpen turns false, which the tests treat as a failed set-up.
        if (fd_ >= 0 &&
            (setsockopt(fd_, SOL_RAW, kIcmpFilter, &only_requests, sizeof only_requests) != 0 ||
             setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~ScriptedResponder() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool IsOpen() const { return fd_ >= 0; }

    // The next `count` requests, by target address; fewer when 3 s pass first.
    std::map<std::string, Request> Read(std::size_t count) {
        std::map<std::string, Request> requests;
        // One 3 s budget covers the whole read; polling in 100 ms slices checks it again when no
        // packet comes.
        const Clock::time_point give_up = Clock::now() + 3s;
        while (requests.size() < count && Clock::now() < give_up) {
            pollfd readable{fd_, POLLIN, 0};
            if (poll(&readable, 1, 100) <= 0) {
                continue;
            }
            // Requests are keyed by target text, so a second request to the same target replaces
            // the first.
            if (const std::optional<Request> request = ReadOne()) {
                char text[INET_ADDRSTRLEN];
                inet_ntop(AF_INET, &request->target, text, sizeof text);
                requests[text] = *request;
            }
        }
        return requests;
    }

    // An echo reply to `request`, sent from `from` with `identifier`.
    void Answer(const Request& request, in_addr from, std::uint16_t identifier) {
        // An 8-byte echo reply with no payload: type, code 0, checksum, then identifier and
        // sequence, both big-endian.
        unsigned char reply[8] = {ICMP_ECHOREPLY, 0, 0, 0};
        reply[4] = static_cast<unsigned char>(identifier >> 8);
        reply[5] = static_cast<unsigned char>(identifier);
        reply[6] = static_cast<unsigned char>(request.sequence >> 8);
        reply[7] = static_cast<unsigned char>(request.sequence);
        // The ones' complement sum of the four 16-bit words, with the checksum field zero. The sum
        // is at most 4 × 0xFFFF = 0x3FFFC, and one fold gives 0xFFFC + 0x3 = 0xFFFF, so a single
        // fold always suffices.
        std::uint32_t sum = 0;
        for (int i = 0; i < 8; i += 2) {
            sum += static_cast<std::uint32_t>(reply[i] << 8 | reply[i + 1]);
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        const auto checksum = static_cast<std::uint16_t>(~sum);
        reply[2] = static_cast<unsigned char>(checksum >> 8);
        reply[3] = static_cast<unsigned char>(checksum);

        sockaddr_in destination{};
        destination.sin_family = AF_INET;
        // The reply goes back to the requester, that is, to the prober.
        destination.sin_addr = request.requester;
        iovec data{reply, sizeof reply};
        // Aligned for cmsghdr and sized by CMSG_SPACE for exactly one in_pktinfo.
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &destination;
        message.msg_namelen = sizeof destination;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        // ipi_spec_dst sets the reply's source address, which lets a test answer from an address
        // other than the target.
        info.ipi_spec_dst = from;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
        sendmsg(fd_, &message, 0);
    }
    // The reply a real host would send: from the target, with the request's own identifier.
    void Answer(const Request& request) { Answer(request, request.target, request.identifier); }

  private:
    std::optional<Request> ReadOne() {
        unsigned char packet[1500];
        alignas(cmsghdr) unsigned char control[256];
        sockaddr_in sender{};
        iovec data{packet, sizeof packet};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t length = recvmsg(fd_, &message, MSG_DONTWAIT);
        // A raw socket delivers the IP header too; 28 bytes are the 20 of a minimal IPv4 header
        // plus the 8 of an ICMP echo header.
        if (length < 28) {
            return std::nullopt;
        }
        // The low nibble of the first byte gives the IPv4 header length in 4-byte words, where the
        // ICMP message starts; 0x45, for example, gives 5 × 4 = 20.
        const std::size_t header_length = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
        const unsigned char* icmp = packet + header_length;
        Request request{sender.sin_addr,
                        {},
                        static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]),
                        static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7])};
        // Bytes 16 to 19 of the IPv4 header hold the destination address.
        std::memcpy(&request.target, packet + 16, sizeof request.target);
        return request;
    }

    int fd_ = -1;
};

using testing::kChildOk;
using testing::kChildSetupFailed;
using testing::kChildWrongResult;
// With the kernel silent, every reply the prober sees is one the responder chose to send.
bool KernelAnswersNoEchoes() {
    std::ofstream setting("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    setting << "1\n";
    setting.close();
    return static_cast<bool>(setting);
}

// Echoes A to E go to 127.0.9.1 to .5. D is answered before A, A twice; B
// gets a reply with another identifier and one from another address, C none
// until after its deadline; E, sent after all that, is answered.
int RepliesAreMatchedToTheirOwnEchoOnly(bool ping_sockets) {
    // ping_sockets opens ping sockets to every group or to none. The check below requires
    // IcmpEchoSocket to pick ping sockets when they are open and raw sockets otherwise, so each
    // instance tests one kind.
    if (!IsolatedNetwork::Enter() || !IsolatedNetwork::AllowPingSockets(ping_sockets) ||
        !KernelAnswersNoEchoes()) {
        return kChildSetupFailed;
    }
    ScriptedResponder responder;
    if (!responder.IsOpen() ||
        IcmpEchoSocket::ProcessKind() !=
            (ping_sockets ? IcmpEchoSocket::Kind::kPing : IcmpEchoSocket::Kind::kRaw)) {
        return kChildSetupFailed;
    }
    Recorder recorder;
    LatencyProber prober;
    for (const char* name : {"A", "B", "C", "D"}) {
        // Each name maps to the last octet; 'C' - 'A' + 1 = 3, for example, gives 127.0.9.3.
        const std::string target = std::string("127.0.9.") + std::to_string(name[0] - 'A' + 1);
        prober.Submit(Target(target.c_str()), kTimeout, recorder.For(name));
    }
    // All four requests are read before any is answered, so every echo is out at once.
    std::map<std::string, ScriptedResponder::Request> requests = responder.Read(4);
    CHILD_CHECK(requests.size() == 4);
    const auto& a = requests["127.0.9.1"];
    const auto& b = requests["127.0.9.2"];
    const auto& c = requests["127.0.9.3"];
    const auto& d = requests["127.0.9.4"];
    // D and then A are answered, in that order. A's second reply must be ignored, and neither
    // reply to B matches, so B ends only at its deadline.
    responder.Answer(d);
    responder.Answer(a);
    responder.Answer(a);
    responder.Answer(b, b.target, static_cast<std::uint16_t>(b.identifier + 1));
    responder.Answer(b, Address("127.0.9.99"), b.identifier);
    // Four ends are expected here: D and A by reply, B and C by time-out at about 800 ms.
    CHILD_CHECK(recorder.WaitForEnded(4, 5s));

    responder.Answer(c);  // after its deadline
    // E is sent after C's late reply, so the prober must still work and must not give C's reply to
    // E or to C.
    prober.Submit(Target("127.0.9.5"), kTimeout, recorder.For("E"));
    requests = responder.Read(1);
    CHILD_CHECK(requests.count("127.0.9.5") == 1);
    responder.Answer(requests["127.0.9.5"]);
    CHILD_CHECK(recorder.WaitForEnded(5, 5s));
    std::this_thread::sleep_for(200ms);  // room for a wrong second `done`

    const std::vector<Recorder::Ended> ended = recorder.EndedSoFar();
    CHILD_CHECK(ended.size() == 5);
    // Five sent calls: each echo was reported sent exactly once.
    CHILD_CHECK(recorder.Sent() == 5);
    std::map<std::string, Recorder::Ended> by_name;
    std::vector<std::string> order;
    for (const Recorder::Ended& end : ended) {
        by_name.emplace(end.name, end);
        order.push_back(end.name);
    }
    CHILD_CHECK(by_name.size() == 5);  // no echo ended twice
    CHILD_CHECK(order[0] == "D" && order[1] == "A");
    for (const char* answered : {"A", "D", "E"}) {
        const Recorder::Ended& end = by_name.at(answered);
        CHILD_CHECK(end.result.outcome == EchoOutcome::kAnswered);
        // rtt is above zero, below the deadline, and never longer than the time from Submit to
        // done.
        CHILD_CHECK(end.result.rtt > 0us && end.result.rtt < kTimeout);
        CHILD_CHECK(end.result.rtt <= end.after);
    }
    for (const char* silent : {"B", "C"}) {
        const Recorder::Ended& end = by_name.at(silent);
        CHILD_CHECK(end.result.outcome == EchoOutcome::kTimedOut);
        CHILD_CHECK(end.after >= kTimeout && end.after < kTimeout + 2s);
    }
    return kChildOk;
}

class LatencyProberReplies : public ::testing::TestWithParam<bool> {};

TEST_P(LatencyProberReplies, AreMatchedToTheirOwnEchoOnly) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(RepliesAreMatchedToTheirOwnEchoOnly(GetParam())),
                ::testing::ExitedWithCode(kChildOk), "");
}

// Runs once with ping sockets closed, so raw sockets are used, and once with them open; each run
// is named by its kind.
INSTANTIATE_TEST_SUITE_P(SocketKinds, LatencyProberReplies, ::testing::Values(false, true),
                         [](const auto& kind) { return kind.param ? "PingSocket" : "RawSocket"; });

// Runs in the test process on the real loopback, where the kernel answers; every 127.x address
// used here is loopback.
TEST(LatencyProberHandlers, AHandlerThatWaitsDoesNotDelayTheTimingOfOtherReplies) {
    if (IcmpEchoSocket::ProcessKind() == IcmpEchoSocket::Kind::kNone) {
        GTEST_SKIP() << "no ICMP echoes for this process (run as root or widen ping_group_range)";
    }
    // The first echo's handler holds its thread as a window might; the other
    // replies arrive meanwhile and must be timed as they arrive.
    Recorder recorder;
    LatencyProber prober;
    LatencyProber::Handlers slow = recorder.For("slow");
    // The slow handler sleeps 500 ms before recording. The other 20 replies arrive meanwhile and
    // must still measure under 250 ms, half that sleep.
    slow.done = [done = slow.done](const EchoResult& result) {
        std::this_thread::sleep_for(500ms);
        done(result);
    };
    prober.Submit(Target("127.0.0.1"), 5s, std::move(slow));
    for (int n = 2; n <= 21; ++n) {
        const std::string address = "127.0.5." + std::to_string(n);
        prober.Submit(Target(address.c_str()), 5s, recorder.For(address));
    }
    ASSERT_TRUE(recorder.WaitForEnded(21, 10s));
    for (const Recorder::Ended& end : recorder.EndedSoFar()) {
        EXPECT_EQ(end.result.outcome, EchoOutcome::kAnswered) << end.name;
        EXPECT_LT(end.result.rtt, 250ms) << end.name;
    }
}

// Echoes that cannot leave end at once with the reason, and never as sent.
int EchoesThatCannotBeSentSayWhy() {
    // The namespace keeps the ping-socket setting changed below out of the test process.
    if (!IsolatedNetwork::Enter()) {
        return kChildSetupFailed;
    }
    const SystemNetworkProbe probe;
    const struct {
        const char* address;
        EchoFailure failure;
    } bad_addresses[] = {{"", EchoFailure::kBadAddress},
                         {"0.1.2.3", EchoFailure::kBadAddress},
                         {"127.1", EchoFailure::kBadAddress},
                         {"host.example", EchoFailure::kBadAddress}};
    for (const auto& bad : bad_addresses) {
        // Empty text, a 0.x address, the short form 127.1 and a host name are each expected to end
        // as not sent, with kBadAddress and a reason.
        const EchoResult result = Echo(probe, bad.address, kTimeout);
        CHILD_CHECK(result.outcome == EchoOutcome::kNotSent && result.failure == bad.failure);
        CHILD_CHECK(!result.Reason().empty());
    }
    // Every descriptor taken: no socket for the prober.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // A soft limit of 64 and then dup until it fails leaves no free descriptor; the 100000 cap
    // ends the loop if dup never fails.
    limit.rlim_cur = 64;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return kChildSetupFailed;
    }
    std::vector<int> taken;
    for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) {
        taken.push_back(fd);
        if (taken.size() > 100000) {
            return kChildSetupFailed;
        }
    }
    Recorder recorder;
    // The prober is made after the exhaustion, so its first Submit finds no descriptor and must
    // end with EMFILE rather than wait.
    LatencyProber prober;
    prober.Submit(Target("127.0.0.1"), kTimeout, recorder.For("starved"));
    CHILD_CHECK(recorder.WaitForEnded(1, 5s));
    const EchoResult starved = recorder.EndedSoFar().at(0).result;
    CHILD_CHECK(starved.outcome == EchoOutcome::kNotSent &&
                starved.failure == EchoFailure::kNoDescriptor && starved.error == EMFILE);
    // With descriptors back, the same prober sends again.
    for (int fd : taken) {
        close(fd);
    }
    // The same prober now sends and gets the kernel's loopback answer; Sent stays 1 because the
    // starved echo never counted as sent.
    prober.Submit(Target("127.0.0.1"), kTimeout, recorder.For("fed"));
    CHILD_CHECK(recorder.WaitForEnded(2, 5s));
    CHILD_CHECK(recorder.EndedSoFar().at(1).result.outcome == EchoOutcome::kAnswered);
    CHILD_CHECK(recorder.Sent() == 1);

    // No right to either socket kind.
    if (!IsolatedNetwork::AllowPingSockets(false) || !IsolatedNetwork::DropRawSocketCapability()) {
        return kChildSetupFailed;
    }
    LatencyProber refused;
    refused.Submit(Target("127.0.0.1"), kTimeout, recorder.For("refused"));
    CHILD_CHECK(recorder.WaitForEnded(3, 5s));
    CHILD_CHECK(recorder.EndedSoFar().at(2).result.failure == EchoFailure::kNoPermission);
    return kChildOk;
}

TEST(LatencyProberFailures, EchoesThatCannotBeSentEndAtOnceWithTheirReason) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    EXPECT_EXIT(std::_Exit(EchoesThatCannotBeSentSayWhy()), ::testing::ExitedWithCode(kChildOk),
                "");
}

// The listening port has a socket. The refusing port has none, so the kernel resets the connect.
// The dropping port loses its SYNs to the filter rule set up in SetUpPorts.
constexpr std::uint16_t kListeningPort = 7001;
constexpr std::uint16_t kRefusingPort = 7002;
constexpr std::uint16_t kDroppingPort = 7003;

// Builds a ProbeRequest from method, port, timeout and delay, in that order.
ProbeRequest Connect(std::uint16_t port, std::chrono::microseconds timeout,
                     std::chrono::microseconds delay = {}) {
    return ProbeRequest{ProbeMethod::kTcpConnect, port, timeout, delay};
}

// A socket listening on 127.0.0.1:`port` that accepts nothing: the kernel
// completes the handshakes. -1 when it cannot be had.
int Listen(std::uint16_t port) {
    // A backlog of 4096 lets the kernel complete the handshakes without accept; the descriptor
    // stays open for the child's life.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr = Address("127.0.0.1");
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4096) != 0) {
        return -1;
    }
    return fd;
}

int OpenDescriptors() {
    int count = 0;
    // Counts the /proc/self/fd entries. The iterator's own descriptor is among them, so a count is
    // only meaningful compared with another.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        count += entry.is_symlink() ? 1 : 0;
    }
    return count;
}

bool SetUpPorts() {
    // Enter must come first, so that the filter rule and the listener belong to the new namespace.
    return IsolatedNetwork::Enter() && IsolatedNetwork::DropTcpTo("127.0.0.1", kDroppingPort) &&
           Listen(kListeningPort) >= 0;
}

// A handshake and a refusal are answers, timed from the SYN; silence is a
// loss at the deadline; every connect's socket is closed as it ends.
int ConnectsAreAnsweredByHandshakeOrRefusal() {
    if (!SetUpPorts()) {
        return kChildSetupFailed;
    }
    Recorder recorder;
    LatencyProber prober;
    // The prober's wake-up and epoll set come with its first probe.
    prober.Submit(Target("127.0.0.1"), Connect(kRefusingPort, kTimeout), recorder.For("start"));
    if (!recorder.WaitForEnded(1, 5s)) {
        return kChildSetupFailed;
    }
    // Taken after the first probe, so the prober's own lasting descriptors are part of the
    // baseline.
    const int descriptors_before = OpenDescriptors();
    const struct {
        const char* name;
        std::uint16_t port;
        EchoOutcome outcome;
    } cases[] = {{"listening", kListeningPort, EchoOutcome::kAnswered},
                 {"refusing", kRefusingPort, EchoOutcome::kAnswered},
                 {"dropping", kDroppingPort, EchoOutcome::kTimedOut}};
    for (const auto& c : cases) {
        prober.Submit(Target("127.0.0.1"), Connect(c.port, kTimeout), recorder.For(c.name));
    }
    CHILD_CHECK(recorder.WaitForEnded(4, 5s));
    std::map<std::string, Recorder::Ended> by_name;
    for (const Recorder::Ended& end : recorder.EndedSoFar()) {
        by_name.emplace(end.name, end);
    }
    for (const auto& c : cases) {
        const Recorder::Ended& end = by_name.at(c.name);
        // Outcomes and timings go to stderr for the death-test output.
        std::fprintf(stderr, "%s: outcome %d after %lld us\n", c.name,
                     static_cast<int>(end.result.outcome),
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::microseconds>(end.after).count()));
        CHILD_CHECK(end.result.outcome == c.outcome);
        if (c.outcome == EchoOutcome::kAnswered) {
            // An answer is timed from the SYN, so its rtt never exceeds the time from Submit to
            // done, and it comes before the deadline.
            CHILD_CHECK(end.result.rtt <= end.after && end.after < kTimeout);
        } else {
            CHILD_CHECK(end.after >= kTimeout && end.after < kTimeout + 2s);
        }
    }
    CHILD_CHECK(recorder.Sent() == 4);
    // Every connect's socket is closed as it ends.
    CHILD_CHECK(OpenDescriptors() == descriptors_before);
    return kChildOk;
}

// With room for two connects at once, six silent ones end in three rounds,
// and never more than two sockets are open for them.
int ConnectsBeyondTheBoundWaitTheirTurn() {
    if (!SetUpPorts()) {
        return kChildSetupFailed;
    }
    Recorder recorder;
    // A prober with room for two connects at once.
    LatencyProber prober(2);
    prober.Submit(Target("127.0.0.1"), Connect(kRefusingPort, kTimeout), recorder.For("first"));
    CHILD_CHECK(recorder.WaitForEnded(1, 5s));
    const int descriptors_before = OpenDescriptors();
    std::atomic<int> most{0};
    std::atomic<bool> watching{true};
    // Samples the open descriptors every 5 ms and keeps the highest count.
    std::thread watcher([&] {
        while (watching) {
            most = std::max(most.load(), OpenDescriptors());
            std::this_thread::sleep_for(5ms);
        }
    });
    constexpr auto kShort = 300ms;
    for (int i = 0; i < 6; ++i) {
        prober.Submit(Target("127.0.0.1"), Connect(kDroppingPort, kShort),
                      recorder.For("silent " + std::to_string(i)));
    }
    const bool ended = recorder.WaitForEnded(7, 10s);
    watching = false;
    watcher.join();
    CHILD_CHECK(ended);
    Clock::duration last{};
    for (const Recorder::Ended& end : recorder.EndedSoFar()) {
        if (end.name != "first") {
            CHILD_CHECK(end.result.outcome == EchoOutcome::kTimedOut);
            last = std::max(last, end.after);
        }
    }
    std::fprintf(
        stderr, "last after %lld ms; at most %d descriptors (%d before)\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(last).count()),
        most.load(), descriptors_before);
    // Six 300 ms connects, two at a time, take three rounds: at least 900 ms, and less than 2 s
    // more than that.
    CHILD_CHECK(last >= 3 * kShort && last < 3 * kShort + 2s);
    // The watcher's own directory descriptor comes on top.
    CHILD_CHECK(most <= descriptors_before + 2 + 1);
    return kChildOk;
}

// A connect that finds no descriptor waits while others hold them, and is
// reported, not dropped, when none is in flight to free one.
int ConnectsWithoutADescriptorWaitOrSayWhy() {
    if (!SetUpPorts()) {
        return kChildSetupFailed;
    }
    Recorder recorder;
    LatencyProber prober;
    // The first probe creates the prober's lasting descriptors before the limit is reached.
    prober.Submit(Target("127.0.0.1"), Connect(kRefusingPort, kTimeout), recorder.For("start"));
    CHILD_CHECK(recorder.WaitForEnded(1, 5s));
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return kChildSetupFailed;
    }
    std::vector<int> taken;
    for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) {
        taken.push_back(fd);
    }
    if (taken.empty()) {
        return kChildSetupFailed;
    }
    close(taken.back());  // one left: for the silent connect
    taken.pop_back();
    // The silent connect holds the last descriptor until its 800 ms deadline, so the three queued
    // ones cannot start before then and end after at least kTimeout.
    prober.Submit(Target("127.0.0.1"), Connect(kDroppingPort, kTimeout), recorder.For("silent"));
    for (int i = 0; i < 3; ++i) {
        prober.Submit(Target("127.0.0.1"), Connect(kListeningPort, kTimeout),
                      recorder.For("queued " + std::to_string(i)));
    }
    CHILD_CHECK(recorder.WaitForEnded(5, 5s));
    std::vector<Recorder::Ended> ended = recorder.EndedSoFar();
    // ended[0] is the start probe.
    CHILD_CHECK(ended[1].name == "silent" && ended[1].result.outcome == EchoOutcome::kTimedOut);
    for (std::size_t i = 2; i < 5; ++i) {
        CHILD_CHECK(ended[i].result.outcome == EchoOutcome::kAnswered);
        CHILD_CHECK(ended[i].after >= kTimeout);
    }
    // Every descriptor taken and nothing in flight.
    for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) {
        taken.push_back(fd);
    }
    // With nothing in flight no descriptor can come free, so the starved connect must be reported
    // as not sent instead of waiting.
    prober.Submit(Target("127.0.0.1"), Connect(kListeningPort, kTimeout), recorder.For("starved"));
    CHILD_CHECK(recorder.WaitForEnded(6, 5s));
    const EchoResult starved = recorder.EndedSoFar().at(5).result;
    CHILD_CHECK(starved.outcome == EchoOutcome::kNotSent &&
                starved.failure == EchoFailure::kNoDescriptor && starved.error == EMFILE);
    CHILD_CHECK(!starved.Reason().empty());
    // Five sent: start, silent and the three queued; the starved connect is not counted.
    CHILD_CHECK(recorder.Sent() == 5);
    for (const int fd : taken) {
        close(fd);
    }
    return kChildOk;
}

// A probe's delay holds it back without holding back the probes after it.
int DelayedProbesLeaveAtTheirTime() {
    if (!SetUpPorts()) {
        return kChildSetupFailed;
    }
    Recorder recorder;
    LatencyProber prober;
    // Submitted first with a 300 ms delay, this probe must not hold back the undelayed probe after
    // it, which ends first.
    prober.Submit(Target("127.0.0.1"), Connect(kRefusingPort, kTimeout, 300ms),
                  recorder.For("later"));
    prober.Submit(Target("127.0.0.1"), Connect(kRefusingPort, kTimeout), recorder.For("now"));
    CHILD_CHECK(recorder.WaitForEnded(2, 5s));
    const std::vector<Recorder::Ended> ended = recorder.EndedSoFar();
    CHILD_CHECK(ended[0].name == "now" && ended[0].after < 300ms);
    CHILD_CHECK(ended[1].name == "later" && ended[1].after >= 300ms);
    CHILD_CHECK(ended[1].result.outcome == EchoOutcome::kAnswered);
    CHILD_CHECK(ended[1].result.rtt < 300ms);  // timed from when it left
    return kChildOk;
}

// Each parameter pairs a test-name suffix with the child function to run.
class LatencyProberConnects : public ::testing::TestWithParam<std::pair<const char*, int (*)()>> {};

TEST_P(LatencyProberConnects, InAnIsolatedNetwork) {
    SKIP_WITHOUT_ISOLATED_NETWORK();
    // The child's exit code is the function's result, which is kChildOk on success.
    EXPECT_EXIT(std::_Exit(GetParam().second()), ::testing::ExitedWithCode(kChildOk), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LatencyProberConnects,
    ::testing::Values(
        std::pair{"AreAnsweredByHandshakeOrRefusal", &ConnectsAreAnsweredByHandshakeOrRefusal},
        std::pair{"BeyondTheBoundWaitTheirTurn", &ConnectsBeyondTheBoundWaitTheirTurn},
        std::pair{"WithoutADescriptorWaitOrSayWhy", &ConnectsWithoutADescriptorWaitOrSayWhy},
        std::pair{"DelayedLeaveAtTheirTime", &DelayedProbesLeaveAtTheirTime}),
    [](const auto& param_info) { return std::string(param_info.param.first); });

}  // namespace
}  // namespace quillark
