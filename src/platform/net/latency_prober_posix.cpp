/*
 * Runs LatencyProber on Linux with one prober thread, and a SerialExecutor that hands out every
 * result. Submit appends requests to a mutex-guarded queue and writes to an eventfd. The thread
 * swaps that queue out, parks delayed requests in a time-ordered map, sends echoes over one lazily
 * opened IcmpEchoSocket and starts non-blocking TCP connects, all watched by one epoll set keyed
 * by 64-bit tags. A reply, a connect completion or an expired entry of a min-heap of deadlines
 * ends a probe by removing it from outstanding_ or connects_, so whichever comes first delivers
 * and the later one finds nothing.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/net/icmp_echo_socket.h"
#include "platform/net/latency_prober.h"
#include "platform/sys/serial_executor.h"
#include "support/thread_start.h"

namespace quillark {

namespace {

// Replies are read between sends too, so that a burst of echoes to hosts
// that answer at once never overflows the socket's receive buffer.
constexpr std::size_t kSendsBetweenReads = 32;
// Bounds one round of reading, so that a flood cannot hold off the deadlines.
constexpr int kReadsPerRound = 4096;
// A full send buffer is waited out this often, a millisecond each, before
// the echo is given up as not sent.
constexpr int kSendRetries = 200;
// Events taken from the epoll set at once.
constexpr int kEventsPerWait = 256;
// Epoll tags 0 and 1 mark the wake-up eventfd and the ICMP socket; connects are tagged with their
// probe number, which starts at 2, so the three never collide.
constexpr std::uint64_t kWakeTag = 0;
constexpr std::uint64_t kIcmpTag = 1;
// Upper bound on concurrent connects, also used when the descriptor limit is unknown or unlimited.
constexpr std::size_t kMaxConnectsBound = 4096;

// Maps a socket-creation errno to the failure reported to callers: a descriptor shortage, missing
// permission or protocol support, and anything else as a failed send.
EchoFailure SocketFailure(int error) {
    switch (error) {
        case EMFILE:
        case ENFILE:
            return EchoFailure::kNoDescriptor;
        case EACCES:
        case EPERM:
        case EPROTONOSUPPORT:
        case ESOCKTNOSUPPORT:
            return EchoFailure::kNoPermission;
        default:
            return EchoFailure::kSendFailed;
    }
}

// Only a per-process or system-wide descriptor limit lets a connect wait; ENOBUFS or ENOMEM end it
// as not sent instead.
bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// Registers fd with a tag that WaitForWork reads back to find which source fired; on false, errno
// is the one epoll_ctl left.
bool Watch(int epoll_fd, int fd, std::uint32_t events, std::uint64_t tag) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = tag;
    return epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

// The epoll-driven prober behind LatencyProber.
class LatencyProber::Engine {
  public:
    using Handlers = LatencyProber::Handlers;

    explicit Engine(std::size_t max_connects);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void Submit(const in_addr& target, const ProbeRequest& probe, Handlers handlers);

  private:
    using Clock = std::chrono::steady_clock;

    // A submitted probe, kept until its due time and, for a connect, until a descriptor is free
    // for it.
    struct Request {
        in_addr target;
        ProbeRequest probe;
        Handlers handlers;
        Clock::time_point due;  // when it may leave: its submission and delay
    };
    // An echo in flight, keyed in outstanding_ by its sequence number.
    struct Outstanding {
        std::uint64_t probe;  // tells a reused sequence number from its earlier echo
        in_addr target;
        Clock::time_point sent_at;
        std::function<void(const EchoResult&)> done;
    };
    // A connect in flight, keyed in connects_ by its probe number, which is also its epoll tag.
    struct Connect {
        int fd;
        Clock::time_point sent_at;
        std::function<void(const EchoResult&)> done;
    };
    // Deadlines stay in the heap after their probe is answered; EndDueProbes drops those whose
    // probe is gone. operator> together with std::greater makes the heap yield the earliest time
    // first.
    struct Deadline {
        Clock::time_point at;
        std::uint64_t probe;
        std::optional<std::uint16_t> sequence;  // an echo's; none for a connect
        bool operator>(const Deadline& other) const { return at > other.at; }
    };

    bool StartLocked(EchoResult& failure);
    void Wake();
    void Run();
    void TakeQueued(std::vector<Request>& requests);
    void StartDue();
    void Start(Request& request);
    void SendEcho(Request& request);
    bool EnsureSocket(EchoResult& failure);
    int SendWhenRoom(const in_addr& target, std::uint16_t sequence);
    std::optional<std::uint16_t> FreeSequence();
    void ReadReplies();
    void StartConnect(Request& request);
    void FinishConnect(std::uint64_t probe);
    void EndDueProbes();
    void WaitForWork();
    std::optional<Clock::time_point> NextWakeUp() const;
    void Deliver(std::function<void(const EchoResult&)> done, const EchoResult& result);

    // Declared first, so that it is destroyed last.
    SerialExecutor delivery_;

    // Guards queue_ and stopping_, and serializes the one-time creation of the eventfd, epoll set
    // and thread in StartLocked.
    std::mutex mutex_;
    std::vector<Request> queue_;
    bool stopping_ = false;
    int wake_fd_ = -1;
    int epoll_fd_ = -1;
    std::thread thread_;
    // Chosen at random at construction; only a raw socket uses it, as the identifier its echoes
    // and its reply filter carry.
    std::uint16_t raw_identifier_;
    const std::size_t max_connects_;

    // The prober's thread alone uses these.
    std::unique_ptr<IcmpEchoSocket> socket_;
    std::unordered_map<std::uint16_t, Outstanding> outstanding_;
    std::unordered_map<std::uint64_t, Connect> connects_;
    // Probes whose delay has not passed yet, by when they leave.
    std::multimap<Clock::time_point, Request> scheduled_;
    // Connects due to leave that wait for a descriptor of their own.
    std::deque<Request> waiting_connects_;
    // A connect found no descriptor while others were in flight: the next
    // waits until one of those ends.
    bool descriptors_short_ = false;
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines_;
    // Starts at a random value and wraps from 65535 to 0.
    std::uint16_t next_sequence_;
    std::uint64_t next_probe_ = 2;  // 0 and 1 tag the wake-up and the ICMP socket
};

// Nothing is opened here: the descriptors and the thread come with the first Submit, through
// StartLocked.
LatencyProber::Engine::Engine(std::size_t max_connects)
    : raw_identifier_(static_cast<std::uint16_t>(std::random_device{}())),
      max_connects_(max_connects),
      next_sequence_(static_cast<std::uint16_t>(std::random_device{}())) {}

// The thread is stopped and joined before anything it uses is closed; connects still open are then
// closed without their done handlers running, and delivery_ is destroyed after this body as the
// last member.
LatencyProber::Engine::~Engine() {
    // The prober's thread first, as it posts to the delivery thread.
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Joinable only if StartLocked succeeded; otherwise there is no thread to wake.
    if (thread_.joinable()) {
        Wake();
        thread_.join();
    }
    for (const auto& [probe, connect] : connects_) {
        close(connect.fd);
    }
    socket_.reset();
    for (const int fd : {wake_fd_, epoll_fd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Example: a soft limit of 1024 gives 512, 8 gives 4, 1 gives 0 raised to 1, and 100000 gives
// 50000 capped to 4096.
std::size_t LatencyProber::MaxConnectsInFlight() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kMaxConnectsBound;
    }
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 2), 1,
                                   kMaxConnectsBound);
}

void LatencyProber::Engine::Submit(const in_addr& target, const ProbeRequest& probe,
                                   Handlers handlers) {
    // A negative delay counts as none, and the delay runs from submission, not from when the
    // thread takes the request.
    const Clock::time_point due = Clock::now() + std::max(probe.delay, {});
    std::unique_lock lock(mutex_);
    EchoResult failure;
    // Each call retries the start until it succeeds; on failure done runs here, on the caller's
    // thread, after the lock is released.
    if (!StartLocked(failure)) {
        lock.unlock();
        handlers.done(failure);
        return;
    }
    queue_.push_back(Request{target, probe, std::move(handlers), due});
    const bool first = queue_.size() == 1;
    lock.unlock();
    // Later requests find the thread already woken for the first.
    if (first) {
        Wake();
    }
}

// Creates the eventfd, the epoll set watching it and the thread, keeping whatever already exists,
// so a step that failed is retried on the next call; the errno of the failure goes into the
// NotSent result.
bool LatencyProber::Engine::StartLocked(EchoResult& failure) {
    if (thread_.joinable()) {
        return true;
    }
    if (wake_fd_ < 0) {
        wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_fd_ < 0) {
            failure = EchoResult::NotSent(SocketFailure(errno), errno);
            return false;
        }
    }
    if (epoll_fd_ < 0) {
        epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
        if (epoll_fd_ < 0 || !Watch(epoll_fd_, wake_fd_, EPOLLIN, kWakeTag)) {
            failure = EchoResult::NotSent(SocketFailure(errno), errno);
            if (epoll_fd_ >= 0) {
                close(epoll_fd_);
                epoll_fd_ = -1;
            }
            return false;
        }
    }
    // If no thread can be started, the probe ends as kNoThread, and the descriptors already made
    // stay for the next attempt.
    Result<std::thread> started = StartThread<std::thread>([this] { Run(); });
    if (!started.Ok()) {
        failure = EchoResult::NotSent(EchoFailure::kNoThread);
        return false;
    }
    thread_ = std::move(started).Value();
    return true;
}

// Adds 1 to the eventfd counter so that epoll_wait in WaitForWork returns; WaitForWork reads the
// counter back to zero.
void LatencyProber::Engine::Wake() {
    const std::uint64_t one = 1;
    // A full counter (never in practice) is as good as a wake-up.
    [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
}

// Each pass takes new requests, sends what is due, reads replies, expires deadlines, then sleeps
// until the next deadline, scheduled send or event. stopping_ is checked only here, so the
// destructor must call Wake to end a sleeping wait.
void LatencyProber::Engine::Run() {
    for (;;) {
        std::vector<Request> requests;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            // The swap takes the whole batch in one short locked step; the next Submit then finds
            // the queue empty and wakes the thread again.
            requests.swap(queue_);
        }
        TakeQueued(requests);
        StartDue();
        ReadReplies();
        EndDueProbes();
        WaitForWork();
    }
}

// Requests already due start at once; the rest wait in scheduled_ by due time until StartDue picks
// them up.
void LatencyProber::Engine::TakeQueued(std::vector<Request>& requests) {
    const Clock::time_point now = Clock::now();
    std::size_t sent = 0;
    for (Request& request : requests) {
        if (request.due > now) {
            scheduled_.emplace(request.due, std::move(request));
            continue;
        }
        Start(request);
        // In a burst, replies are read after the 32nd, the 64th and every further 32nd start.
        if (++sent % kSendsBetweenReads == 0) {
            ReadReplies();
        }
    }
}

void LatencyProber::Engine::StartDue() {
    // Connects that waited for a descriptor go first: they were due earlier.
    while (!waiting_connects_.empty() && !descriptors_short_ && connects_.size() < max_connects_) {
        Request request = std::move(waiting_connects_.front());
        waiting_connects_.pop_front();
        StartConnect(request);
    }
    const Clock::time_point now = Clock::now();
    std::size_t sent = 0;
    // scheduled_ is ordered by due time, so the loop stops at the first request not yet due.
    while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
        // extract moves the request out of its map node without copying it.
        Request request = std::move(scheduled_.extract(scheduled_.begin()).mapped());
        Start(request);
        if (++sent % kSendsBetweenReads == 0) {
            ReadReplies();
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

// Each failure before the send delivers NotSent without calling sent; only an echo actually sent
// is recorded and given a deadline.
void LatencyProber::Engine::SendEcho(Request& request) {
    EchoResult failure;
    if (!EnsureSocket(failure)) {
        Deliver(std::move(request.handlers.done), failure);
        return;
    }
    const std::optional<std::uint16_t> sequence = FreeSequence();
    if (!sequence) {
        Deliver(std::move(request.handlers.done),
                EchoResult::NotSent(EchoFailure::kTooManyOutstanding));
        return;
    }
    // Taken before any retries, so time spent waiting for send-buffer room counts in the round
    // trip and the timeout.
    const Clock::time_point sent_at = Clock::now();
    const int error = SendWhenRoom(request.target, *sequence);
    if (error != 0) {
        Deliver(std::move(request.handlers.done),
                EchoResult::NotSent(EchoFailure::kSendFailed, error));
        return;
    }
    if (request.handlers.sent) {
        delivery_.Post(std::move(request.handlers.sent));
    }
    const std::uint64_t probe = next_probe_++;
    // FreeSequence returned a number not in outstanding_, so this inserts rather than replaces.
    outstanding_[*sequence] =
        Outstanding{probe, request.target, sent_at, std::move(request.handlers.done)};
    // The probe number lets EndDueProbes tell this echo apart from a later one that reuses the
    // same sequence.
    deadlines_.push(Deadline{sent_at + std::max(request.probe.timeout, {}), probe, *sequence});
}

// EAGAIN or ENOBUFS means the send buffer is full: replies are read, then the thread waits up to 1
// ms for room and tries again, at most 200 times (about 0.2 s), before returning the error.
int LatencyProber::Engine::SendWhenRoom(const in_addr& target, std::uint16_t sequence) {
    int error = socket_->Send(target, sequence);
    for (int retry = 0; retry < kSendRetries && (error == EAGAIN || error == ENOBUFS); ++retry) {
        ReadReplies();
        pollfd writable{socket_->Descriptor(), POLLOUT, 0};
        poll(&writable, 1, 1);
        error = socket_->Send(target, sequence);
    }
    return error;
}

// ProcessKind settles ping or raw once per process; the socket is opened on first need, or again
// after a failed open, and a socket that cannot be opened or watched is dropped so the next echo
// tries afresh.
bool LatencyProber::Engine::EnsureSocket(EchoResult& failure) {
    if (socket_ && socket_->IsOpen()) {
        return true;
    }
    int error = 0;
    const IcmpEchoSocket::Kind kind = IcmpEchoSocket::ProcessKind(error);
    if (kind == IcmpEchoSocket::Kind::kNone) {
        failure = EchoResult::NotSent(SocketFailure(error), error);
        return false;
    }
    socket_ = std::make_unique<IcmpEchoSocket>(kind, raw_identifier_);
    if (!socket_->IsOpen()) {
        failure = EchoResult::NotSent(SocketFailure(socket_->OpenError()), socket_->OpenError());
        socket_.reset();
        return false;
    }
    if (!Watch(epoll_fd_, socket_->Descriptor(), EPOLLIN, kIcmpTag)) {
        failure = EchoResult::NotSent(SocketFailure(errno), errno);
        socket_.reset();
        return false;
    }
    return true;
}

// Starts at next_sequence_ and skips numbers still out: with 7 and 8 out and next_sequence_ at 7,
// it returns 9 and leaves next_sequence_ at 10. The size check fails only when all 65536 numbers
// are out; otherwise a free number exists and the loop ends.
std::optional<std::uint16_t> LatencyProber::Engine::FreeSequence() {
    if (outstanding_.size() > UINT16_MAX) {
        return std::nullopt;
    }
    while (outstanding_.contains(next_sequence_)) {
        ++next_sequence_;
    }
    return next_sequence_++;
}

void LatencyProber::Engine::ReadReplies() {
    if (!socket_) {
        return;
    }
    std::optional<IcmpEchoSocket::Received> received;
    // ReadOne returning true with nothing set means another packet or an error it consumed; the
    // loop goes on, up to 4096 reads.
    for (int read = 0; read < kReadsPerRound && socket_->ReadOne(received); ++read) {
        if (!received) {
            continue;
        }
        const Clock::time_point now = Clock::now();
        const auto found = outstanding_.find(received->reply.sequence);
        // Gone (ended, or a duplicate) or from somewhere else: not our answer.
        if (found == outstanding_.end() || found->second.target.s_addr != received->source.s_addr) {
            continue;
        }
        // The round trip is measured with the steady clock at the moment of reading, not with
        // anything carried in the packet.
        const auto rtt =
            std::chrono::duration_cast<std::chrono::microseconds>(now - found->second.sent_at);
        Deliver(std::move(found->second.done), EchoResult::Answered(rtt));
        outstanding_.erase(found);
    }
}

// Defers the connect while the bound is reached or descriptors are short; otherwise opens a
// non-blocking socket that either finishes at once or is watched for writability.
void LatencyProber::Engine::StartConnect(Request& request) {
    if (descriptors_short_ || connects_.size() >= max_connects_) {
        waiting_connects_.push_back(std::move(request));
        return;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        // With no connects in flight, nothing will free a descriptor, so the probe fails rather
        // than waiting forever.
        if (OutOfDescriptors(error) && !connects_.empty()) {
            // Others hold the descriptors: this one goes when one of them ends.
            descriptors_short_ = true;
            waiting_connects_.push_front(std::move(request));
            return;
        }
        Deliver(std::move(request.handlers.done), EchoResult::NotSent(SocketFailure(error), error));
        return;
    }
    // Closing sends a RST: no FIN exchange, no TIME_WAIT holding a local port.
    const linger abort_on_close{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(request.probe.port);
    address.sin_addr = request.target;
    const Clock::time_point sent_at = Clock::now();
    const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // result 0 means the connection was made at once; EINPROGRESS is the usual case and is watched
    // below.
    const int error = result == 0 ? 0 : errno;
    if (error != EINPROGRESS) {
        const Clock::time_point now = Clock::now();
        close(fd);
        // An immediate ECONNREFUSED counts as an answer, like success; any other error is reported
        // as a failed connect rather than as a loss.
        if (error != 0 && error != ECONNREFUSED) {
            Deliver(std::move(request.handlers.done),
                    EchoResult::NotSent(EchoFailure::kConnectFailed, error));
            return;
        }
        // Answered before connect() returned (loopback can be that quick).
        if (request.handlers.sent) {
            delivery_.Post(std::move(request.handlers.sent));
        }
        Deliver(std::move(request.handlers.done),
                EchoResult::Answered(
                    std::chrono::duration_cast<std::chrono::microseconds>(now - sent_at)));
        return;
    }
    // The probe number doubles as the epoll tag; closing the descriptor later also removes it from
    // the set.
    const std::uint64_t probe = next_probe_++;
    if (!Watch(epoll_fd_, fd, EPOLLOUT, probe)) {
        const int watch_error = errno;
        close(fd);
        Deliver(std::move(request.handlers.done),
                EchoResult::NotSent(EchoFailure::kConnectFailed, watch_error));
        return;
    }
    if (request.handlers.sent) {
        delivery_.Post(std::move(request.handlers.sent));
    }
    connects_.emplace(probe, Connect{fd, sent_at, std::move(request.handlers.done)});
    deadlines_.push(Deadline{sent_at + std::max(request.probe.timeout, {}), probe, std::nullopt});
}

// Called for an epoll event on a connect; if the probe is no longer in connects_, the event is
// ignored.
void LatencyProber::Engine::FinishConnect(std::uint64_t probe) {
    const auto found = connects_.find(probe);
    if (found == connects_.end()) {
        return;
    }
    const Clock::time_point now = Clock::now();
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the outcome: 0 for a completed handshake, ECONNREFUSED for a RST, and other
    // errors such as EHOSTUNREACH for a failure on the way.
    if (getsockopt(found->second.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
    }
    close(found->second.fd);
    // A refusal comes from the host itself; an unreachable host or network
    // is reported on the way, and is no answer.
    if (error == 0 || error == ECONNREFUSED) {
        Deliver(std::move(found->second.done),
                EchoResult::Answered(std::chrono::duration_cast<std::chrono::microseconds>(
                    now - found->second.sent_at)));
    } else {
        Deliver(std::move(found->second.done), EchoResult::TimedOut());
    }
    connects_.erase(found);
    // A descriptor was just freed, so the next StartDue may start the waiting connects again.
    descriptors_short_ = false;
}

// Pops every deadline that has passed; a deadline whose probe was already answered finds nothing
// and is dropped.
void LatencyProber::Engine::EndDueProbes() {
    const Clock::time_point now = Clock::now();
    while (!deadlines_.empty() && deadlines_.top().at <= now) {
        const Deadline due = deadlines_.top();
        deadlines_.pop();
        if (!due.sequence) {
            const auto found = connects_.find(due.probe);
            if (found == connects_.end()) {
                continue;  // answered already
            }
            close(found->second.fd);
            Deliver(std::move(found->second.done), EchoResult::TimedOut());
            connects_.erase(found);
            descriptors_short_ = false;
            continue;
        }
        const auto found = outstanding_.find(*due.sequence);
        // The probe-number check skips a stale deadline whose sequence now belongs to a newer
        // echo.
        if (found == outstanding_.end() || found->second.probe != due.probe) {
            continue;  // answered already
        }
        Deliver(std::move(found->second.done), EchoResult::TimedOut());
        outstanding_.erase(found);
    }
}

// Every result goes through the delivery executor, so done never runs on the prober thread.
void LatencyProber::Engine::Deliver(std::function<void(const EchoResult&)> done,
                                    const EchoResult& result) {
    delivery_.Post([done = std::move(done), result] { done(result); });
}

// The earlier of the next deadline and the next scheduled send, or now when waiting connects can
// start; none means the wait lasts until an event arrives.
std::optional<LatencyProber::Engine::Clock::time_point> LatencyProber::Engine::NextWakeUp() const {
    std::optional<Clock::time_point> next;
    if (!deadlines_.empty()) {
        next = deadlines_.top().at;
    }
    if (!scheduled_.empty() && (!next || scheduled_.begin()->first < *next)) {
        next = scheduled_.begin()->first;
    }
    if (!waiting_connects_.empty() && !descriptors_short_ && connects_.size() < max_connects_) {
        next = Clock::now();
    }
    return next;
}

void LatencyProber::Engine::WaitForWork() {
    int timeout_ms = -1;
    if (const std::optional<Clock::time_point> next = NextWakeUp()) {
        const auto left = std::max(Clock::duration::zero(), *next - Clock::now());
        // Rounded up: a probe never ends or leaves before its time.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        // Capped at one minute, after which Run simply waits again; for example, 2.3 ms left
        // becomes 3 ms.
        timeout_ms = static_cast<int>(std::min<long long>(milliseconds, 60'000));
    }
    epoll_event events[kEventsPerWait];
    // On an error such as EINTR, ready is -1, the loop below does nothing and Run goes round
    // again.
    const int ready = epoll_wait(epoll_fd_, events, kEventsPerWait, timeout_ms);
    for (int i = 0; i < ready; ++i) {
        const std::uint64_t tag = events[i].data.u64;
        // Reading the eventfd resets its counter, so the next wait does not return at once.
        if (tag == kWakeTag) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = read(wake_fd_, &count, sizeof count);
        } else if (tag == kIcmpTag) {
            ReadReplies();
        } else {
            FinishConnect(tag);
        }
    }
}

// 0 takes the bound derived from the descriptor limit.
LatencyProber::LatencyProber(std::size_t max_connects)
    : engine_(std::make_unique<Engine>(max_connects > 0 ? max_connects : MaxConnectsInFlight())) {}

LatencyProber::~LatencyProber() = default;

void LatencyProber::Submit(const Ipv4Address& target, const ProbeRequest& probe,
                           Handlers handlers) {
    // Both types hold the address in network order, so it passes through unchanged.
    in_addr native{};
    native.s_addr = target.network_order;
    engine_->Submit(native, probe, std::move(handlers));
}

void LatencyProber::Submit(const Ipv4Address& target, std::chrono::microseconds timeout,
                           Handlers handlers) {
    // The port is 0 because only connects use it.
    Submit(target, ProbeRequest{ProbeMethod::kIcmpEcho, 0, timeout, {}}, std::move(handlers));
}

}  // namespace quillark
