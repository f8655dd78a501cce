// A test pass, timed: the real pass over a list with one row per address,
// every echo sent by the one prober thread with the pass's time-out. The time
// runs from the start of the pass to the moment its last row is written.
//
// With addresses on the command line it only measures (scripts/bench-pass.sh
// compares it with fping). Without, it measures a pass over 300 loopback
// addresses and, when fping is installed, fping -c1 -i 1 on the same addresses.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "board/server_list_columns.h"
#include "latency/test_pass.h"
#include "platform/net/system_network_probe.h"
#include "support/number_argument.h"

// Passed to posix_spawnp, so fping runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    // When the option is not given, this defaults to the probe's own default time-out.
    int timeout_ms = quillark::NetworkProbe::kDefaultEchoTimeoutMs;
    int passes = 1;
    // A port of 0 selects ICMP echoes; ParseOptions accepts only ports from 1 to 65535, so any
    // port given on the command line selects TCP connects.
    int tcp_port = 0;  // 0: ICMP echoes
    int count = 1;
    bool print_values = false;
    std::vector<std::string> addresses;
};

struct PassResult {
    double elapsed_ms = 0;
    int replies = 0;
    // The values line up by index with Options::addresses; a reply of 0 ms still counts as a
    // reply.
    std::vector<int> values;  // per address, -1 for no reply
};

void PrintHelp() {
    std::puts(
        "usage: bench_pass_probe [--timeout-ms MS] [--passes K] [--tcp-port PORT] [--count N]\n"
        "                        [--print-values] [ADDRESS...]\n"
        "Runs K test passes (default 1); each sends one ICMP echo (with --tcp-port, one TCP\n"
        "connect to PORT; with --count, N of either, 5 ms apart) to every ADDRESS with a\n"
        "time-out of MS (default 10000), and prints\n"
        "  pass_ms ELAPSED replies R/N      per pass (start of the pass to the last answer)\n"
        "  echo ADDRESS MS                  per address with --print-values (-1: no reply)\n"
        "  median_pass_ms ELAPSED           at the end\n"
        "Without ADDRESS it uses the 300 loopback addresses 127.0.1.1 to 127.0.2.44, runs 5\n"
        "passes and compares them with 'fping -c1 -i 1' of the same addresses when fping is\n"
        "installed, printing 'ratio pass_vs_fping_i1_300 VALUE'. Needs root or a ping group.\n"
        "With --tcp-port and no ADDRESS it uses 2,000 loopback addresses.");
}

// 0 to run, 1 for a usage error, 2 after --help.
int ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each value option reads the next argument through argv[++i] only when one is there; when
        // the value is missing or out of range, the condition fails and the option falls through
        // to the "bad argument" branch, because it starts with "-".
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 2;
        } else if (arg == "--timeout-ms" && has_value &&
                   quillark::testing::ParseNumberArgument(argv[++i], 1, 3600000,
                                                          options.timeout_ms)) {
        } else if (arg == "--passes" && has_value &&
                   quillark::testing::ParseNumberArgument(argv[++i], 1, 3600000, options.passes)) {
        } else if (arg == "--tcp-port" && has_value &&
                   quillark::testing::ParseNumberArgument(argv[++i], 1, 65535, options.tcp_port)) {
        } else if (arg == "--count" && has_value &&
                   quillark::testing::ParseNumberArgument(argv[++i], 1, 100, options.count)) {
        } else if (arg == "--print-values") {
            options.print_values = true;
        } else if (!arg.starts_with("-")) {
            options.addresses.push_back(arg);
        } else {
            std::fprintf(stderr, "bench_pass_probe: bad argument '%s' (see --help)\n", arg.c_str());
            return 1;
        }
    }
    return 0;
}

// 127.0.1.1 onwards, counted as 32-bit numbers: 300 give 127.0.1.1 to 127.0.2.44.
// In 127.0.0.0/8 every one of them, .0 and .255 included, is an ordinary host.
std::vector<std::string> LoopbackAddresses(int count) {
    std::vector<std::string> addresses;
    for (int n = 0; n < count; ++n) {
        const int host = 257 + n;
        addresses.push_back("127." + std::to_string(host >> 16) + "." +
                            std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF));
    }
    return addresses;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Region states are not what is measured here: every region is "normal".
class FixedStatus : public quillark::RegionStatusSource {
  public:
    bool FetchRegionStatus() override { return true; }
    std::string LookupRegionStatus(const std::string&) const override { return "ok"; }
};

// Reads the latency cell back: "12ms" is 12, "..." (no reply) is -1.
int LatencyOf(const std::string& cell) {
    // Anything shorter than three characters, or not ending in "ms", counts as no reply; "12ms"
    // passes the check, and atoi reads the leading 12.
    if (cell.size() < 3 || cell.compare(cell.size() - 2, 2, "ms") != 0) {
        return -1;
    }
    return std::atoi(cell.c_str());
}

// One real test pass over a board whose regions have the addresses as hosts.
PassResult RunPass(const std::vector<std::string>& addresses, const Options& options) {
    // Each pass builds a new probe, board and tracker, so no state carries over from one pass to
    // the next.
    const quillark::SystemNetworkProbe probe;
    quillark::RegionBoard board;
    std::vector<quillark::RegionBoard::Entry> entries;
    for (const std::string& address : addresses) {
        entries.push_back({"region", "", address, ""});
    }
    board.Reset(entries);
    FixedStatus status;
    quillark::WorkerTracker tracker;
    // The port cast fits in 16 bits, since ParseNumberArgument bounds it to 65535; the echo count
    // and the time-out come straight from the options.
    const quillark::ProbePlan plan{options.tcp_port > 0 ? quillark::ProbeMethod::kTcpConnect
                                                        : quillark::ProbeMethod::kIcmpEcho,
                                   static_cast<std::uint16_t>(options.tcp_port), options.count,
                                   std::chrono::milliseconds(options.timeout_ms)};
    quillark::TestPass pass(board, status, probe, tracker, plan);

    // The clock starts just before the pass does, and WaitIdle returns once the tracked workers
    // are done, so the time runs up to the last written row.
    const Clock::time_point start = Clock::now();
    pass.StartTestPass();
    tracker.WaitIdle(std::chrono::hours(1));
    PassResult result;
    result.elapsed_ms = MillisecondsSince(start);
    // The latencies are read in snapshot order; RunPasses pairs them with the addresses by index.
    for (const auto& region : board.Snapshot().regions) {
        result.values.push_back(LatencyOf(quillark::LatencyText(*region)));
    }
    result.replies = static_cast<int>(
        std::count_if(result.values.begin(), result.values.end(), [](int ms) { return ms >= 0; }));
    return result;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // With an odd count this is the middle value; with an even count, the mean of the two middle
    // values: {3, 1, 2} gives 2, and {4, 1, 3, 2} gives 2.5. Callers pass at least one time, since
    // passes is at least 1.
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double RunPasses(const Options& options) {
    std::vector<double> times;
    for (int pass = 0; pass < options.passes; ++pass) {
        const PassResult result = RunPass(options.addresses, options);
        std::printf("pass_ms %.3f replies %d/%zu\n", result.elapsed_ms, result.replies,
                    options.addresses.size());
        for (size_t i = 0; options.print_values && i < options.addresses.size(); ++i) {
            std::printf("echo %s %d\n", options.addresses[i].c_str(), result.values[i]);
        }
        times.push_back(result.elapsed_ms);
    }
    const double median = Median(times);
    std::printf("median_pass_ms %.3f\n", median);
    return median;
}

// Wall time of one `fping -c1 -q -i 1` over the addresses, or a negative value
// when fping cannot be run.
double TimeFping(const std::vector<std::string>& addresses) {
    // -c1 sends one echo per address, -q keeps it quiet, and -i 1 sets a 1 ms interval between
    // sends; the addresses follow as further arguments.
    std::vector<std::string> words = {"fping", "-c1", "-q", "-i", "1"};
    words.insert(words.end(), addresses.begin(), addresses.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Both of fping's output streams go to /dev/null, so its report does not mix with this
    // program's lines.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so the cost of starting fping counts in its time.
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "fping", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    // An exit status of 0 or 1 counts as a completed run; a failed spawn or wait, a signal, or a
    // higher status gives -1.
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1) {
        return -1;
    }
    return MillisecondsSince(start);
}

int CompareWithFping() {
    Options options;
    options.addresses = LoopbackAddresses(300);
    options.passes = 5;
    // Our five passes run first and print their own lines; fping then runs five times, and the
    // first failure abandons the comparison with status 0.
    const double ours = RunPasses(options);
    std::vector<double> fping_times;
    for (int run = 0; run < options.passes; ++run) {
        const double ms = TimeFping(options.addresses);
        if (ms < 0) {
            std::puts("fping -c1 -i 1 could not run here; no comparison");
            return 0;
        }
        fping_times.push_back(ms);
    }
    const double fping = Median(fping_times);
    std::printf("fping_i1_ms %.3f\n", fping);
    // Above 1 means our median pass took longer than fping's median run on the same 300 addresses.
    std::printf("ratio pass_vs_fping_i1_300 %.3f\n", ours / fping);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = ParseOptions(argc, argv, options);
    if (parsed != 0) {
        // --help (2) exits with success and a usage error (1) exits with failure.
        return parsed == 2 ? 0 : 1;
    }
    // Only ICMP needs this check, so TCP connects go ahead without it.
    if (options.tcp_port == 0 && !quillark::SystemNetworkProbe::CanSendEchoes()) {
        std::puts("no ICMP echo facility for this process; nothing measured");
        return 0;
    }
    // No addresses and no port: the fping comparison over 300 addresses; no addresses with a port:
    // 2,000 loopback addresses, with no comparison.
    if (options.addresses.empty() && options.tcp_port == 0) {
        return CompareWithFping();
    }
    if (options.addresses.empty()) {
        options.addresses = LoopbackAddresses(2000);
    }
    RunPasses(options);
    return 0;
}
