/*
 * Runs ICMP echoes on one background thread. Submit queues requests under the mutex and wakes the
 * thread through an eventfd. Each pass of Run sends the queued echoes, reads replies, ends echoes
 * past their deadline, then sleeps in ppoll until woken, until a packet arrives or until the
 * nearest deadline. A sent echo holds a sequence number in the outstanding map and an entry in a
 * deadline heap, and whichever of its reply or its deadline comes first ends it. Results reach
 * handlers only through the delivery executor.
 */
#include "platform/icmp_prober.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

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

// Maps the errno of a failed open to the reason shown: descriptor exhaustion and permission-like
// errors get their own reasons, and anything else counts as a failed send.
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

}  // namespace

// Both start at random values; sequences then count up from there, wrapping past 65535 to 0.
IcmpProber::IcmpProber()
    : raw_identifier_(static_cast<std::uint16_t>(std::random_device{}())),
      next_sequence_(static_cast<std::uint16_t>(std::random_device{}())) {}

IcmpProber::~IcmpProber() {
    // The prober's thread first, as it posts to the delivery thread.
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so Run sees it at the top of its next pass; Wake then ends a ppoll
        // that may have no time limit.
        stopping_ = true;
    }
    if (thread_.joinable()) {
        Wake();
        thread_.join();
    }
    // Closed only after the join, since the thread waits on this descriptor in WaitForWork.
    if (wake_fd_ >= 0) {
        close(wake_fd_);
    }
}

void IcmpProber::Submit(const in_addr& target, std::chrono::microseconds timeout,
                        Handlers handlers) {
    // The lock covers starting the thread as well as queueing, so two first callers cannot both
    // start it.
    std::unique_lock lock(mutex_);
    EchoResult failure;
    if (!StartLocked(failure)) {
        // Unlocked first, so a done handler that calls Submit again does not block on the
        // non-recursive mutex.
        lock.unlock();
        handlers.done(failure);
        return;
    }
    queue_.push_back(Request{target, timeout, std::move(handlers)});
    // Run takes the whole queue at once, so a size of one means it was empty when the thread last
    // looked.
    const bool first = queue_.size() == 1;
    lock.unlock();
    // Later requests find the thread already woken for the first.
    if (first) {
        Wake();
    }
}

// The eventfd is made before the thread, since Run waits on it. A failure leaves the thread
// unstarted, so a later Submit tries again, keeping any eventfd already made.
bool IcmpProber::StartLocked(EchoResult& failure) {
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
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
        failure = EchoResult::NotSent(EchoFailure::kNoThread, error.code().value());
        return false;
    }
    return true;
}

void IcmpProber::Wake() {
    const std::uint64_t one = 1;
    // A full counter (never in practice) is as good as a wake-up.
    [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
}

void IcmpProber::Run() {
    for (;;) {
        std::vector<Request> requests;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            requests.swap(queue_);
        }
        // Replies are read before deadlines are checked, so an echo whose reply is already in the
        // socket is not ended as timed out.
        SendQueued(requests);
        ReadReplies();
        EndDueEchoes();
        WaitForWork();
    }
}

// For example, with 100 queued requests, replies are read after the 32nd, 64th and 96th sends.
void IcmpProber::SendQueued(std::vector<Request>& requests) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SendOne(requests[i]);
        if ((i + 1) % kSendsBetweenReads == 0) {
            ReadReplies();
        }
    }
}

void IcmpProber::SendOne(Request& request) {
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
    // The deadline counts from here, before any wait for send-buffer room: a 1 s timeout sent at t
    // ends at t + 1 s unless answered.
    const Clock::time_point sent_at = Clock::now();
    const int error = SendWhenRoom(request.target, *sequence);
    if (error != 0) {
        Deliver(std::move(request.handlers.done),
                EchoResult::NotSent(EchoFailure::kSendFailed, error));
        return;
    }
    // Posted before done is even stored, so on the ordered delivery thread sent comes first for
    // the same echo.
    if (request.handlers.sent) {
        delivery_.Post(std::move(request.handlers.sent));
    }
    const std::uint64_t echo = next_echo_++;
    outstanding_[*sequence] =
        Outstanding{echo, request.target, sent_at, std::move(request.handlers.done)};
    deadlines_.push(Deadline{sent_at + request.timeout, *sequence, echo});
}

// Zero means sent. On EAGAIN or ENOBUFS it reads replies, then waits up to 1 ms for writability,
// at most 200 times.
int IcmpProber::SendWhenRoom(const in_addr& target, std::uint16_t sequence) {
    int error = socket_->Send(target, sequence);
    for (int retry = 0; retry < kSendRetries && (error == EAGAIN || error == ENOBUFS); ++retry) {
        ReadReplies();
        pollfd writable{socket_->Descriptor(), POLLOUT, 0};
        poll(&writable, 1, 1);
        error = socket_->Send(target, sequence);
    }
    return error;
}

// Opens the socket on first use and again once it is found closed; a failed open leaves socket_
// empty so the next request tries afresh.
bool IcmpProber::EnsureSocket(EchoResult& failure) {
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
    return true;
}

// A map of 65536 entries means every number is taken. Otherwise busy numbers are skipped: with
// next at 7 and both 7 and 8 outstanding, it returns 9 and leaves next at 10.
std::optional<std::uint16_t> IcmpProber::FreeSequence() {
    if (outstanding_.size() > UINT16_MAX) {
        return std::nullopt;
    }
    while (outstanding_.contains(next_sequence_)) {
        ++next_sequence_;
    }
    return next_sequence_++;
}

void IcmpProber::ReadReplies() {
    if (!socket_) {
        return;
    }
    std::optional<IcmpEchoSocket::Received> received;
    // A read that yields no reply is skipped but still counts toward the bound.
    for (int read = 0; read < kReadsPerRound && socket_->ReadOne(received); ++read) {
        if (!received) {
            continue;
        }
        // Timed at the read, so a reply read late in a long round gets a longer rtt.
        const Clock::time_point now = Clock::now();
        const auto found = outstanding_.find(received->reply.sequence);
        // Gone (ended, or a duplicate) or from somewhere else: not our answer.
        if (found == outstanding_.end() || found->second.target.s_addr != received->source.s_addr) {
            continue;
        }
        const auto rtt =
            std::chrono::duration_cast<std::chrono::microseconds>(now - found->second.sent_at);
        Deliver(std::move(found->second.done), EchoResult::Answered(rtt));
        outstanding_.erase(found);
    }
}

// Deadlines of echoes already answered stay in the heap; they are popped here and skipped.
void IcmpProber::EndDueEchoes() {
    const Clock::time_point now = Clock::now();
    while (!deadlines_.empty() && deadlines_.top().at <= now) {
        const Deadline due = deadlines_.top();
        deadlines_.pop();
        const auto found = outstanding_.find(due.sequence);
        // The echo number keeps an older echo's deadline from ending a newer echo that reuses its
        // sequence number.
        if (found == outstanding_.end() || found->second.echo != due.echo) {
            continue;  // answered already
        }
        Deliver(std::move(found->second.done), EchoResult::TimedOut());
        outstanding_.erase(found);
    }
}

// Moves done, with a copy of the result, onto the delivery executor, so no handler runs on the
// socket thread.
void IcmpProber::Deliver(std::function<void(const EchoResult&)> done, const EchoResult& result) {
    delivery_.Post([done = std::move(done), result] { done(result); });
}

void IcmpProber::WaitForWork() {
    // With no socket yet the second entry holds -1, which ppoll ignores.
    pollfd watched[2] = {{wake_fd_, POLLIN, 0}, {socket_ ? socket_->Descriptor() : -1, POLLIN, 0}};
    timespec wait{};
    timespec* timeout = nullptr;
    // With no deadline pending it waits without limit. A deadline 1.5 s away gives tv_sec 1 and
    // tv_nsec 500000000; a passed one gives zero and returns at once.
    if (!deadlines_.empty()) {
        const auto left = std::max(Clock::duration::zero(), deadlines_.top().at - Clock::now());
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        wait.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
        wait.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
        timeout = &wait;
    }
    // Reading resets the eventfd counter so the next Wake signals afresh; a readable socket is
    // left for ReadReplies on the next pass.
    if (ppoll(watched, 2, timeout, nullptr) > 0 && (watched[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = read(wake_fd_, &count, sizeof count);
    }
}

}  // namespace quillark
