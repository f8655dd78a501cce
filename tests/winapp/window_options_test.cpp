// quillark.exe as a user starts it: every option its --help lists, run once,
// with what it prints read back and the screenshot it saves decoded.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "winapp/wide_text.h"
#include "winapp_test_support.h"

namespace quillark {
namespace {

struct Outcome {
    int exit_code = -1;
    std::string output;
    std::string errors;
};

// Reads a pipe to its end on a thread of its own, joined when it goes.
class PipeReader {
  public:
    explicit PipeReader(HANDLE pipe)
        : thread_([this, pipe] {
              char buffer[4096];
              DWORD read = 0;
              while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
                  text_.append(buffer, read);
              }
              CloseHandle(pipe);
          }) {}
    std::string Take() {
        thread_.join();
        return std::move(text_);
    }

  private:
    std::string text_;
    std::thread thread_;
};

// Runs the window program with `args`, its output and errors through pipes;
// gives up (and fails) after two minutes.
Outcome RunProgram(const std::vector<std::string>& args) {
    std::wstring line = L"\"" + Wide(QUILLARK_WINDOW_PROGRAM) + L"\"";
    for (const std::string& arg : args) {
        line += L" \"" + Wide(arg) + L"\"";
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE output_read = nullptr;
    HANDLE output_write = nullptr;
    HANDLE errors_read = nullptr;
    HANDLE errors_write = nullptr;
    CreatePipe(&output_read, &output_write, &inherited, 0);
    CreatePipe(&errors_read, &errors_write, &inherited, 0);
    SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errors_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output_write;
    startup.hStdError = errors_write;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(output_write);
    CloseHandle(errors_write);
    PipeReader output(output_read);
    PipeReader errors(errors_read);
    Outcome outcome;
    if (started) {
        if (WaitForSingleObject(process.hProcess, 120'000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            ADD_FAILURE() << "the program did not end within two minutes";
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        outcome.exit_code = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << QUILLARK_WINDOW_PROGRAM;
    }
    outcome.output = output.Take();
    outcome.errors = errors.Take();
    return outcome;
}

// The options a help text lists, in its option lines ("  -h, --help  ...").
std::set<std::string> ListedOptions(const std::string& help) {
    std::set<std::string> options;
    static const std::regex kOptionLine(R"(^  (-[-a-zA-Z]+)(?:, (--[-a-z]+))?)");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, kOptionLine)) {
            for (std::size_t group = 1; group < match.size(); ++group) {
                if (match[group].matched) {
                    options.insert(match[group]);
                }
            }
        }
    }
    return options;
}

class WindowOptions : public ::testing::Test {
  protected:
    static testing::DemoDataServer& Server() {
        static auto* server = new testing::DemoDataServer;
        return *server;
    }
    std::string Screenshot(const std::string& name) {
        return Utf8(testing::ArtifactPath(Wide(name)));
    }
    // A saved screenshot: the window's full outer size at 96 DPI.
    void ExpectScreenshot(const std::string& path) {
        const std::optional<testing::Picture> picture = testing::Picture::ReadPng(Wide(path));
        ASSERT_TRUE(picture.has_value()) << path;
        EXPECT_EQ(picture->Width(), 848);
        EXPECT_EQ(picture->Height(), 583);
    }
};

TEST_F(WindowOptions, HelpListsEveryOptionOfTheWindowAndVersionNamesIt) {
    for (const char* help : {"--help", "-h"}) {
        const Outcome outcome = RunProgram({help});
        EXPECT_EQ(outcome.exit_code, 0);
        EXPECT_EQ(ListedOptions(outcome.output),
                  (std::set<std::string>{"--screenshot", "--history-samples", "--endpoints",
                                         "--catalogue-url", "--status-url", "--location-url",
                                         "--probe", "--tcp-port", "--count", "--timeout", "-h",
                                         "--help", "-V", "--version"}))
            << outcome.output;
        EXPECT_TRUE(outcome.output.starts_with("usage: quillark [--screenshot FILE]"));
    }
    for (const char* version : {"--version", "-V"}) {
        const Outcome outcome = RunProgram({version});
        EXPECT_EQ(outcome.exit_code, 0);
        EXPECT_EQ(outcome.output, std::string("quillark ") + QUILLARK_VERSION + "\n");
    }
}

// The options that shape a run, each once, each run ended by its screenshot.
TEST_F(WindowOptions, EveryRunOptionIsTakenAndTheScreenshotSaved) {
    const std::string base = Server().BaseUrl();
    const std::vector<std::vector<std::string>> runs = {
        {"--endpoints", base, "--history-samples", "5", "--probe", "icmp", "--count", "2",
         "--timeout", "1", "--screenshot", Screenshot("options-icmp.png")},
        // Nothing listens on port 9 of loopback: the status fails, the window
        // says so, and the screenshot is still saved.
        {"--catalogue-url", base, "--status-url", "http://127.0.0.1:9", "--location-url", base,
         "--probe", "tcp", "--tcp-port", "9", "--screenshot=" + Screenshot("options-tcp.png")},
    };
    for (const std::vector<std::string>& run : runs) {
        SCOPED_TRACE(run.front());
        const Outcome outcome = RunProgram(run);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.errors;
        ExpectScreenshot(run.back().starts_with("--screenshot=") ? run.back().substr(13)
                                                                 : run.back());
    }
}

TEST_F(WindowOptions, MistakesEndTheProgramWithAMessageBeforeAnyWindow) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},          {{"--count", "0"}, "--count"},
        {{"--screenshot"}, "--screenshot needs a value"}, {{"--headless"}, "--headless"},
        {{"extra"}, "unexpected argument \"extra\""},
    };
    for (const auto& mistake : cases) {
        SCOPED_TRACE(mistake.args.front());
        const Outcome outcome = RunProgram(mistake.args);
        EXPECT_EQ(outcome.exit_code, 2);
        EXPECT_NE(outcome.errors.find(mistake.message), std::string::npos) << outcome.errors;
    }
}

}  // namespace
}  // namespace quillark
