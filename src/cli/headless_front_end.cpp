#include "cli/headless_front_end.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "cli/exit_status.h"
#include "cli/history_snapshot.h"
#include "cli/list_printer.h"
#include "cli/metrics_exposition.h"
#include "cli/metrics_page.h"
#include "cli/metrics_server.h"
#include "cli/output_terminal.h"
#include "cli/source_check.h"
#include "cli/state_change_cursor.h"
#include "history/history_bound.h"
#include "platform/sys/stop_request.h"
#include "program/program.h"
#include "text/printable_text.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits up to `timeout` (none when it has passed) for a stop request.
// Rounded up to whole milliseconds: a wait that ended a fraction early would
// find the next pass not yet due and print the last one a second time.
bool WaitFor(StopRequest& stop, Clock::duration timeout) {
    return stop.Wait(
        std::chrono::ceil<std::chrono::milliseconds>(std::max(timeout, Clock::duration(0))));
}

// One line on standard error: the program's name and `message`, which may
// carry text from the network or the user, made safe for the terminal.
void PrintMessage(const char* program_name, const std::string& message) {
    const std::string line = std::string(program_name) + ": " + PrintableText::Of(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Writes the list to standard output. The table on a terminal is live: it
// is drawn over the previous one (cursor home, every line cleared to its end,
// then the rest of the screen cleared), so nothing scrolls. Otherwise each
// pass is printed once: TSV after one header line (every line ending in its
// pass's number), JSON as one line per pass, tables an empty line apart.
class ListOutput {
  public:
    ListOutput(const RegionBoard& board, const SessionHistory& history,
               const HeadlessOptions& options)
        : board_(board),
          history_(history),
          options_(options),
          live_(options.format == HeadlessOptions::Format::kTable &&
                OutputTerminal::OfStandardOutput().is_terminal) {}

    bool Live() const { return live_; }

    void Print() { Write(Render()); }

    // Redraws in place, only when something changed.
    void Redraw() {
        const std::string text = Render();
        if (text == last_drawn_) {
            return;
        }
        last_drawn_ = text;
        std::string frame = "\x1b[H";
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            frame.append(text, start, end - start);
            frame += "\x1b[K\n";
        }
        frame += "\x1b[J";
        Write(frame);
    }

  private:
    // One snapshot of the board per rendering: every row at the same version.
    std::string Render() {
        const BoardSnapshot board = board_.Snapshot();
        switch (options_.format) {
            case HeadlessOptions::Format::kTsv:
                return (std::exchange(printed_before_, true) ? "" : ListPrinter::TsvHeader()) +
                       ListPrinter::TsvRows(ListPrinter::Rows(board), history_.Passes());
            case HeadlessOptions::Format::kJson:
                return RenderJson(board);
            case HeadlessOptions::Format::kTable:
                break;
        }
        // Measured each time: the terminal may have been resized.
        const OutputTerminal terminal = OutputTerminal::OfStandardOutput();
        // Printed once a pass, the tables stand apart by an empty line.
        const bool separated = !live_ && std::exchange(printed_before_, true);
        return (separated ? "\n" : "") +
               ListPrinter::Table(ListPrinter::Rows(board), {terminal.columns, terminal.colours});
    }

    std::string RenderJson(const BoardSnapshot& board) {
        const HistorySnapshot history =
            HistorySnapshot::Take(history_, HistorySnapshot::Detail::kWithStateChanges);
        PrintedPass pass;
        pass.time = std::chrono::system_clock::now();
        pass.pass = history.Passes();
        pass.rows = ListPrinter::Rows(board, &history);
        pass.state_changes = changes_.TakeNew(board, history);
        return ListPrinter::Json(pass);
    }

    static void Write(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    const RegionBoard& board_;
    const SessionHistory& history_;
    const HeadlessOptions& options_;
    const bool live_;
    std::string last_drawn_;
    bool printed_before_ = false;
    StateChangeCursor changes_;
};

// Says on standard error what the window's status strip would show as a
// problem: a catalogue that could not be read, a status or location service
// that failed, echoes that cannot be sent, regions that could not be measured.
class ProblemReport {
  public:
    explicit ProblemReport(const char* program_name) : program_name_(program_name) {}

    // Prints the problems of `status`: the echo problem only the first time,
    // the catalogue's or a service's failure once (and again when it
    // changes), and its recovery.
    void Print(const ProgramStatus& status) {
        // Which probe `auto` chose, and why, once.
        if (status.probe_chosen_automatically && !probe_reported_) {
            probe_reported_ = true;
            Line(status.probe);
        }
        if (!status.icmp_problem.empty() && !icmp_reported_) {
            icmp_reported_ = true;
            Line(status.icmp_problem);
        }
        Follow(status.catalogue_failed ? status.catalogue_failure : std::string(),
               catalogue_failure_, "已能读取服务器列表");
        // When a pass has ended, once per new text: every pass over the same
        // fault says the same.
        if (status.phase == ProgramStatus::Phase::kIdle && !status.measure_problem.empty() &&
            status.measure_problem != measure_reported_) {
            measure_reported_ = status.measure_problem;
            Line(status.measure_problem);
        }
        Follow(status.status_failure, status_failure_, "已能读取大区状态");
        Follow(status.location_failure, location_failure_, "已能查询服务器位置");
    }

  private:
    void Follow(const std::string& failure, std::string& reported, const std::string& recovered) {
        if (failure == reported) {
            return;
        }
        Line(failure.empty() ? recovered : failure);
        reported = failure;
    }

    void Line(const std::string& text) {
        PrintMessage(program_name_, text);
        std::fflush(stderr);
    }

    const char* program_name_;
    bool icmp_reported_ = false;
    bool probe_reported_ = false;
    std::string measure_reported_;
    std::string catalogue_failure_;
    std::string status_failure_;
    std::string location_failure_;
};

// Waits until the program has settled, a stop signal came or `deadline`
// passed, looking for the signal between short waits.
bool WaitSettledOrStopped(Program& program, StopRequest& stop, Clock::time_point deadline) {
    while (!stop.Wait(0ms)) {
        if (program.WaitUntilSettled(100ms)) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
    }
    return false;
}

// Starts the pass due at `next_pass` and schedules the next one. While the
// catalogue could not be read, the pass reads it again first; then the
// outcome is reported once that is done.
void StartScheduledPass(Program& program, StopRequest& stop, ProblemReport& problems,
                        Clock::time_point& next_pass, Clock::duration interval) {
    const bool reloading = program.Status().catalogue_failed;
    program.StartTestPass();
    next_pass += interval;
    if (reloading) {
        WaitSettledOrStopped(program, stop, next_pass);
        problems.Print(program.Status());
    }
}

void RepeatUntilStopped(Program& program, ListOutput& output, StopRequest& stop,
                        ProblemReport& problems, const HeadlessOptions& options) {
    const auto interval = std::chrono::seconds(options.interval_seconds);
    auto next_pass = Clock::now() + interval;
    while (true) {
        if (output.Live()) {
            // Live: the table follows the rows as they come in.
            output.Redraw();
            problems.Print(program.Status());
            if (WaitFor(stop, std::min<Clock::duration>(1s, next_pass - Clock::now()))) {
                output.Redraw();
                return;
            }
        } else {
            // Into a pipe or a file, or TSV and JSON: once per pass, when it has settled (or
            // as it stands when stopped).
            WaitSettledOrStopped(program, stop, next_pass);
            output.Print();
            problems.Print(program.Status());
            if (stop.Requested() || WaitFor(stop, next_pass - Clock::now())) {
                return;
            }
        }
        if (Clock::now() >= next_pass) {
            StartScheduledPass(program, stop, problems, next_pass, interval);
        }
    }
}

// The metrics page as the program stands: one board snapshot, rendered and
// compressed once for every scrape until the next.
std::shared_ptr<const MetricsPage> RenderMetrics(Program& program) {
    const BoardSnapshot board = program.Board().Snapshot();
    const HistorySnapshot history =
        HistorySnapshot::Take(program.History(), HistorySnapshot::Detail::kCounts);
    return MetricsPage::Make(MetricsExposition::Render(
        MetricsExposition::Collect(
            board, history, program.Plan().method == ProbeMethod::kTcpConnect ? "tcp" : "icmp"),
        MetricsProgram::Of(history, program.Status())));
}

// --serve: a pass every interval and nothing on standard output. The metrics
// page is rendered once each pass has ended (or, should one outlast the
// interval, when the next is due), never per scrape.
void ServeUntilStopped(Program& program, MetricsServer& server, StopRequest& stop,
                       ProblemReport& problems, const HeadlessOptions& options) {
    const auto interval = std::chrono::seconds(options.interval_seconds);
    auto next_pass = Clock::now() + interval;
    while (true) {
        WaitSettledOrStopped(program, stop, next_pass);
        if (stop.Requested()) {
            return;
        }
        server.Publish(RenderMetrics(program));
        if (WaitFor(stop, next_pass - Clock::now())) {
            return;
        }
        problems.Print(program.Status());  // the outcome of the pass before
        StartScheduledPass(program, stop, problems, next_pass, interval);
    }
}

// Says on standard error which sources of a finished --once pass gave
// nothing that the problem report has not named; false when one did.
bool ReportFailedSources(const Program& program, const ResolvedEndpoints& endpoints,
                         const char* program_name) {
    const SourceCheck::Findings check =
        SourceCheck::Check(program.Board().Snapshot(), program.Status(),
                           *program.StatusTables().Snapshot(), endpoints);
    for (const std::string& problem : check.unreported) {
        PrintMessage(program_name, problem);
    }
    return !check.failed;
}

// Binds the metrics server and says where it listens, first thing on standard
// output; none, with the reason on standard error, when it cannot.
std::unique_ptr<MetricsServer> ServeMetrics(const HeadlessOptions::ServeAddress& address,
                                            Program& program, const char* program_name) {
    auto server = std::make_unique<MetricsServer>(std::string(MetricsExposition::kContentType));
    server->Publish(RenderMetrics(program));
    if (const Result<void> started = server->Start(address.host, address.port); !started.Ok()) {
        PrintMessage(program_name, "cannot listen on " + address.HostAndPort() + " (" +
                                       started.Reason() +
                                       "): give --serve a free port on an address of this "
                                       "machine, or port 0 for any free one");
        return nullptr;
    }
    const HeadlessOptions::ServeAddress bound{address.host, server->Port()};
    std::printf("listening on http://%s/metrics\n", bound.HostAndPort().c_str());
    std::fflush(stdout);
    return server;
}

}  // namespace

int RunHeadless(const HeadlessOptions& options, const char* program_name) {
    const EndpointInputs inputs = EndpointInputs::FromProcess(options.endpoints);
    const ResolvedEndpoints endpoints = ResolvedEndpoints::Resolve(inputs);
    if (!endpoints.endpoints.Ok()) {
        PrintMessage(program_name, endpoints.endpoints.Reason());
        return ToInt(ExitStatus::kUsage);
    }
    // Resolved: the settings file, when there is one, was read.
    const std::optional<std::string>& settings = inputs.settings.Value();
    // The window's history settings share the file: a mistake there is
    // reported here too, not only when the window starts.
    if (settings) {
        const Result<std::optional<std::size_t>> window_samples =
            HistoryBound::ReadSettings(*settings, inputs.settings_path);
        if (!window_samples.Ok()) {
            PrintMessage(program_name, window_samples.Reason());
            return ToInt(ExitStatus::kUsage);
        }
    }
    ProbeSettings probe;
    if (const Result<void> assembled =
            probe.Assemble(settings, inputs.settings_path, options.probe);
        !assembled.Ok()) {
        PrintMessage(program_name, assembled.Reason());
        return ToInt(ExitStatus::kUsage);
    }
    StopRequest stop;
    // The table, the JSON and the metrics show statistics and state changes,
    // never the samples themselves: keep none.
    Program program(endpoints.endpoints.Value(), 0, probe);
    ListOutput output(program.Board(), program.History(), options);
    ProblemReport problems(program_name);
    // Declared after what it reads, so it stops before they go.
    std::unique_ptr<MetricsServer> server;
    if (options.serve) {
        server = ServeMetrics(*options.serve, program, program_name);
        if (!server) {
            return ToInt(ExitStatus::kUsage);
        }
    }
    program.LoadServerList();
    problems.Print(program.Status());
    int exit_code = ToInt(ExitStatus::kOk);
    if (options.serve) {
        ServeUntilStopped(program, *server, stop, problems, options);
        server->Stop();
    } else if (options.once) {
        WaitSettledOrStopped(program, stop, Clock::now() + 24h);
        output.Print();
        problems.Print(program.Status());
        if (stop.Requested()) {
            exit_code = stop.ExitCode();  // what was printed is not a finished pass
        } else if (program.Status().catalogue_failed) {
            exit_code = ToInt(ExitStatus::kNoCatalogue);
        } else {
            problems.Print(program.Status());
            // Every source is named even when one already failed.
            const bool sources_answered = ReportFailedSources(program, endpoints, program_name);
            if (!sources_answered || program.Status().nothing_measured) {
                exit_code = ToInt(ExitStatus::kIncomplete);
            }
        }
    } else {
        RepeatUntilStopped(program, output, stop, problems, options);
    }
    // The program stops its requests, queries and probes and joins its
    // threads as it goes.
    return exit_code;
}

}  // namespace quillark
