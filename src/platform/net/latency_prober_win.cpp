// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winternl.h>
// winternl.h declares the APC routine type; icmpapi.h then takes it.
#define PIO_APC_ROUTINE_DEFINED
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/net/latency_prober.h"
#include "platform/net/socket_library.h"
#include "platform/sys/serial_executor.h"
#include "support/thread_start.h"

namespace quillark {

namespace {

// Completions are taken between sends too, so that echoes to hosts that
// answer at once are timed when they answer, not after the whole burst.
constexpr std::size_t kSendsBetweenCompletions = 32;
// Windows has no per-process descriptor limit to share: the same bound as a
// POSIX process under the usual limit of 1024.
constexpr std::size_t kMaxConnectsInFlight = 512;
// Room for one reply to an echo without payload, its options and an error.
constexpr DWORD kReplyBufferSize = sizeof(ICMP_ECHO_REPLY) + 8 + 64;

EchoFailure SocketFailure(int error) {
    return error == WSAEMFILE || error == WSAENOBUFS ? EchoFailure::kNoDescriptor
                                                     : EchoFailure::kConnectFailed;
}

// Closes a handle when its owner goes.
class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    void Reset(HANDLE handle = nullptr) {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

}  // namespace

// ICMP echoes through the system's ICMP service, each completed by an APC on
// the prober's own thread while it waits alertably; TCP connects each on a
// non-blocking socket, all signalling one shared event. So the handles are
// the ICMP handle, two events and one socket per connect in flight, however
// many echoes are out.
class LatencyProber::Engine {
  public:
    using Handlers = LatencyProber::Handlers;

    explicit Engine(std::size_t max_connects) : max_connects_(max_connects) {}
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void Submit(const Ipv4Address& target, const ProbeRequest& probe, Handlers handlers);

  private:
    using Clock = std::chrono::steady_clock;

    struct Request {
        Ipv4Address target;
        ProbeRequest probe;
        Handlers handlers;
        Clock::time_point due;
    };
    // One echo in flight; the system writes its reply into `reply` until the
    // APC has run, so it lives until then even when its deadline ended it.
    struct Echo {
        Engine* engine;
        std::uint64_t probe;
        Clock::time_point sent_at;
        std::function<void(const EchoResult&)> done;  // empty once ended
        unsigned char reply[kReplyBufferSize];
    };
    struct Connect {
        SOCKET socket;
        Clock::time_point sent_at;
        std::function<void(const EchoResult&)> done;
    };
    struct Deadline {
        Clock::time_point at;
        std::uint64_t probe;
        bool operator>(const Deadline& other) const { return at > other.at; }
    };

    static void NTAPI EchoCompleted(PVOID context, PIO_STATUS_BLOCK status, ULONG reserved);

    bool StartLocked(EchoResult& failure);
    void Run();
    void StartDue(std::vector<Request>& requests);
    void Start(Request& request);
    void SendEcho(Request& request);
    void FinishEcho(Echo* echo);
    static std::chrono::microseconds RoundTrip(Clock::duration by_our_clock, ULONG system_ms);
    void StartConnect(Request& request);
    void CheckConnects();
    void EndConnect(std::uint64_t probe, const EchoResult& result);
    void EndDueProbes();
    void WaitForWork();
    std::optional<Clock::time_point> NextWakeUp() const;
    void Deliver(std::function<void(const EchoResult&)> done, const EchoResult& result);

    // Declared first, so that it is destroyed last.
    SerialExecutor delivery_;

    std::mutex mutex_;
    std::vector<Request> queue_;
    bool stopping_ = false;
    OwnedHandle wake_event_;
    std::thread thread_;
    const std::size_t max_connects_;

    // The prober's thread alone uses these.
    OwnedHandle icmp_;
    OwnedHandle connect_event_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Echo>> echoes_;
    std::unordered_map<std::uint64_t, Connect> connects_;
    std::multimap<Clock::time_point, Request> scheduled_;
    std::deque<Request> waiting_connects_;
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines_;
    std::uint64_t next_probe_ = 1;
    // By when the system has completed every echo sent so far.
    Clock::time_point last_completion_ = Clock::now();
};

LatencyProber::Engine::~Engine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) {
        SetEvent(wake_event_.Get());
        thread_.join();
    }
}

void LatencyProber::Engine::Submit(const Ipv4Address& target, const ProbeRequest& probe,
                                   Handlers handlers) {
    const Clock::time_point due = Clock::now() + std::max(probe.delay, {});
    std::unique_lock lock(mutex_);
    EchoResult failure;
    if (!StartLocked(failure)) {
        lock.unlock();
        handlers.done(failure);
        return;
    }
    queue_.push_back(Request{target, probe, std::move(handlers), due});
    lock.unlock();
    SetEvent(wake_event_.Get());
}

bool LatencyProber::Engine::StartLocked(EchoResult& failure) {
    if (thread_.joinable()) {
        return true;
    }
    if (!wake_event_.Valid()) {
        wake_event_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!wake_event_.Valid()) {
            failure =
                EchoResult::NotSent(EchoFailure::kNoDescriptor, static_cast<int>(GetLastError()));
            return false;
        }
    }
    Result<std::thread> started = StartThread<std::thread>([this] { Run(); });
    if (!started.Ok()) {
        failure = EchoResult::NotSent(EchoFailure::kNoThread);
        return false;
    }
    thread_ = std::move(started).Value();
    return true;
}

void LatencyProber::Engine::Run() {
    connect_event_.Reset(WSACreateEvent());
    for (;;) {
        std::vector<Request> requests;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
            requests.swap(queue_);
        }
        StartDue(requests);
        CheckConnects();
        EndDueProbes();
        WaitForWork();
    }
    for (auto& [probe, connect] : connects_) {
        closesocket(connect.socket);
    }
    connects_.clear();
    // Probes still out end without their `done` call, as on POSIX. The
    // system writes into the reply buffers until their APCs have run: wait
    // for every one (each ends by the time-out it was sent with); should the
    // system never complete one, its buffer is left allocated rather than
    // freed under a write.
    for (auto& [probe, echo] : echoes_) {
        echo->done = nullptr;
    }
    const Clock::time_point give_up = last_completion_ + std::chrono::seconds(5);
    while (!echoes_.empty() && Clock::now() < give_up) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now());
        SleepEx(static_cast<DWORD>(std::max<long long>(left.count(), 1)), TRUE);
    }
    for (auto& [probe, echo] : echoes_) {
        (void)echo.release();
    }
    echoes_.clear();
}

void LatencyProber::Engine::StartDue(std::vector<Request>& requests) {
    const Clock::time_point now = Clock::now();
    for (Request& request : requests) {
        scheduled_.emplace(request.due, std::move(request));
    }
    while (!waiting_connects_.empty() && connects_.size() < max_connects_) {
        Request request = std::move(waiting_connects_.front());
        waiting_connects_.pop_front();
        StartConnect(request);
    }
    std::size_t sent = 0;
    while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
        Request request = std::move(scheduled_.extract(scheduled_.begin()).mapped());
        Start(request);
        if (++sent % kSendsBetweenCompletions == 0) {
            SleepEx(0, TRUE);  // runs the APCs of echoes already answered
        }
    }
}

void LatencyProber::Engine::Start(Request& request) {
    if (request.probe.method == ProbeMethod::kTcpConnect) {
        StartConnect(request);
    } else {
        SendEcho(request);
    }
}

void LatencyProber::Engine::SendEcho(Request& request) {
    if (!icmp_.Valid()) {
        icmp_.Reset(IcmpCreateFile());
        if (!icmp_.Valid()) {
            Deliver(
                std::move(request.handlers.done),
                EchoResult::NotSent(EchoFailure::kSendFailed, static_cast<int>(GetLastError())));
            return;
        }
    }
    const std::uint64_t probe = next_probe_++;
    auto echo = std::make_unique<Echo>();
    echo->engine = this;
    echo->probe = probe;
    echo->done = std::move(request.handlers.done);
    // The system's own time-out ends the request a little after ours, so
    // that our deadline, by our clock, decides.
    const auto timeout = std::max(request.probe.timeout, {});
    const auto system_timeout_ms = static_cast<DWORD>(std::min<long long>(
        std::chrono::ceil<std::chrono::milliseconds>(timeout).count() + 100, 600'000));
    echo->sent_at = Clock::now();
    const DWORD result = IcmpSendEcho2(icmp_.Get(), nullptr, &Engine::EchoCompleted, echo.get(),
                                       request.target.network_order, nullptr, 0, nullptr,
                                       echo->reply, kReplyBufferSize, system_timeout_ms);
    const DWORD error = result == 0 ? GetLastError() : ERROR_SUCCESS;
    if (result == 0 && error != ERROR_IO_PENDING) {
        Deliver(std::move(echo->done),
                EchoResult::NotSent(EchoFailure::kSendFailed, static_cast<int>(error)));
        return;
    }
    if (request.handlers.sent) {
        delivery_.Post(std::move(request.handlers.sent));
    }
    deadlines_.push(Deadline{echo->sent_at + timeout, probe});
    last_completion_ =
        std::max(last_completion_, echo->sent_at + std::chrono::milliseconds(system_timeout_ms));
    echoes_.emplace(probe, std::move(echo));
}

void NTAPI LatencyProber::Engine::EchoCompleted(PVOID context, PIO_STATUS_BLOCK /*status*/,
                                                ULONG /*reserved*/) {
    auto* echo = static_cast<Echo*>(context);
    echo->engine->FinishEcho(echo);
}

// Our clock times the echo to the moment its completion ran, which is later
// than the reply whenever sends held the thread (a burst of sends is taken
// before the completions, and a send can take milliseconds). The system's
// own round trip, in whole milliseconds, bounds it: the reply came within a
// millisecond of that.
std::chrono::microseconds LatencyProber::Engine::RoundTrip(Clock::duration by_our_clock,
                                                           ULONG system_ms) {
    const auto ours = std::chrono::duration_cast<std::chrono::microseconds>(by_our_clock);
    const auto systems = std::chrono::milliseconds(system_ms) + std::chrono::milliseconds(1);
    return std::min<std::chrono::microseconds>(ours, systems);
}

void LatencyProber::Engine::FinishEcho(Echo* echo) {
    const Clock::time_point now = Clock::now();
    if (echo->done) {
        const DWORD replies = IcmpParseReplies(echo->reply, kReplyBufferSize);
        const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(echo->reply);
        // Only an echo reply is an answer: "unreachable" comes from the way.
        if (replies > 0 && reply->Status == IP_SUCCESS) {
            Deliver(std::move(echo->done),
                    EchoResult::Answered(RoundTrip(now - echo->sent_at, reply->RoundTripTime)));
        } else {
            Deliver(std::move(echo->done), EchoResult::TimedOut());
        }
    }
    const std::uint64_t probe = echo->probe;  // erasing destroys the echo
    echoes_.erase(probe);
}

void LatencyProber::Engine::StartConnect(Request& request) {
    if (connects_.size() >= max_connects_) {
        waiting_connects_.push_back(std::move(request));
        return;
    }
    if (!SocketLibrary::Ready() || !connect_event_.Valid()) {
        Deliver(std::move(request.handlers.done),
                EchoResult::NotSent(EchoFailure::kConnectFailed, WSANOTINITIALISED));
        return;
    }
    const SOCKET socket =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        Deliver(std::move(request.handlers.done), EchoResult::NotSent(SocketFailure(error), error));
        return;
    }
    // Closing sends a RST: no FIN exchange, no TIME_WAIT holding a local port.
    const linger abort_on_close{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort_on_close),
               sizeof abort_on_close);
    // Also makes the socket non-blocking.
    if (WSAEventSelect(socket, connect_event_.Get(), FD_CONNECT) != 0) {
        const int error = WSAGetLastError();
        closesocket(socket);
        Deliver(std::move(request.handlers.done),
                EchoResult::NotSent(EchoFailure::kConnectFailed, error));
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(request.probe.port);
    address.sin_addr.s_addr = request.target.network_order;
    const Clock::time_point sent_at = Clock::now();
    const int result = connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = result == 0 ? 0 : WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
        const Clock::time_point now = Clock::now();
        closesocket(socket);
        if (error != 0 && error != WSAECONNREFUSED) {
            Deliver(std::move(request.handlers.done),
                    EchoResult::NotSent(EchoFailure::kConnectFailed, error));
            return;
        }
        if (request.handlers.sent) {
            delivery_.Post(std::move(request.handlers.sent));
        }
        Deliver(std::move(request.handlers.done),
                EchoResult::Answered(
                    std::chrono::duration_cast<std::chrono::microseconds>(now - sent_at)));
        return;
    }
    if (request.handlers.sent) {
        delivery_.Post(std::move(request.handlers.sent));
    }
    const std::uint64_t probe = next_probe_++;
    connects_.emplace(probe, Connect{socket, sent_at, std::move(request.handlers.done)});
    deadlines_.push(Deadline{sent_at + std::max(request.probe.timeout, {}), probe});
}

// The shared event says that some connect ended: each in flight is asked.
// The event is reset first, so that a connect ending meanwhile sets it again.
void LatencyProber::Engine::CheckConnects() {
    if (connects_.empty() || WaitForSingleObject(connect_event_.Get(), 0) != WAIT_OBJECT_0) {
        return;
    }
    WSAResetEvent(connect_event_.Get());
    const Clock::time_point now = Clock::now();
    std::vector<std::pair<std::uint64_t, EchoResult>> ended;
    for (const auto& [probe, connect] : connects_) {
        WSANETWORKEVENTS events{};
        if (WSAEnumNetworkEvents(connect.socket, nullptr, &events) != 0 ||
            (events.lNetworkEvents & FD_CONNECT) == 0) {
            continue;
        }
        const int error = events.iErrorCode[FD_CONNECT_BIT];
        // A refusal comes from the host itself; an unreachable host or
        // network is reported on the way, and is no answer.
        ended.emplace_back(
            probe, error == 0 || error == WSAECONNREFUSED
                       ? EchoResult::Answered(std::chrono::duration_cast<std::chrono::microseconds>(
                             now - connect.sent_at))
                       : EchoResult::TimedOut());
    }
    for (const auto& [probe, result] : ended) {
        EndConnect(probe, result);
    }
}

void LatencyProber::Engine::EndConnect(std::uint64_t probe, const EchoResult& result) {
    const auto found = connects_.find(probe);
    if (found == connects_.end()) {
        return;
    }
    closesocket(found->second.socket);
    Deliver(std::move(found->second.done), result);
    connects_.erase(found);
}

void LatencyProber::Engine::EndDueProbes() {
    const Clock::time_point now = Clock::now();
    while (!deadlines_.empty() && deadlines_.top().at <= now) {
        const Deadline due = deadlines_.top();
        deadlines_.pop();
        if (const auto echo = echoes_.find(due.probe); echo != echoes_.end()) {
            if (echo->second->done) {
                Deliver(std::move(echo->second->done), EchoResult::TimedOut());
                echo->second->done = nullptr;
            }
            continue;  // its buffer stays until the APC runs
        }
        EndConnect(due.probe, EchoResult::TimedOut());
    }
}

std::optional<LatencyProber::Engine::Clock::time_point> LatencyProber::Engine::NextWakeUp() const {
    std::optional<Clock::time_point> next;
    if (!deadlines_.empty()) {
        next = deadlines_.top().at;
    }
    if (!scheduled_.empty() && (!next || scheduled_.begin()->first < *next)) {
        next = scheduled_.begin()->first;
    }
    if (!waiting_connects_.empty() && connects_.size() < max_connects_) {
        next = Clock::now();
    }
    return next;
}

void LatencyProber::Engine::WaitForWork() {
    DWORD timeout_ms = INFINITE;
    if (const std::optional<Clock::time_point> next = NextWakeUp()) {
        const auto left = std::max(Clock::duration::zero(), *next - Clock::now());
        // Rounded up: a probe never ends or leaves before its time.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        timeout_ms = static_cast<DWORD>(std::min<long long>(milliseconds, 60'000));
    }
    const HANDLE events[] = {wake_event_.Get(), connect_event_.Get()};
    // Alertable: the echoes' APCs run inside this wait.
    WaitForMultipleObjectsEx(connect_event_.Valid() ? 2 : 1, events, FALSE, timeout_ms, TRUE);
}

void LatencyProber::Engine::Deliver(std::function<void(const EchoResult&)> done,
                                    const EchoResult& result) {
    delivery_.Post([done = std::move(done), result] { done(result); });
}

LatencyProber::LatencyProber(std::size_t max_connects)
    : engine_(std::make_unique<Engine>(max_connects > 0 ? max_connects : MaxConnectsInFlight())) {}

LatencyProber::~LatencyProber() = default;

std::size_t LatencyProber::MaxConnectsInFlight() {
    return kMaxConnectsInFlight;
}

void LatencyProber::Submit(const Ipv4Address& target, const ProbeRequest& probe,
                           Handlers handlers) {
    engine_->Submit(target, probe, std::move(handlers));
}

void LatencyProber::Submit(const Ipv4Address& target, std::chrono::microseconds timeout,
                           Handlers handlers) {
    Submit(target, ProbeRequest{ProbeMethod::kIcmpEcho, 0, timeout, {}}, std::move(handlers));
}

}  // namespace quillark
