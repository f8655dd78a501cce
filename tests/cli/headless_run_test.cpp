// quillark-cli run whole against loopback services: stopped at every moment
// of its run, and given answers that are no catalogue.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text_codec.h"
#include "support/child_run.h"
#include "support/loopback_http_server.h"
#include "support/silent_listener.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kCataloguePath = "/lol/box/gameserver.json";

// The five resources at the paths the program asks for, with a catalogue
// that `catalogue` gives, each request counted.
class Services {
  public:
    explicit Services(std::string catalogue) : catalogue_(std::move(catalogue)) {
        server_.server().Get(kCataloguePath,
                             [this](const httplib::Request&, httplib::Response& response) {
                                 ++catalogue_requests_;
                                 response.set_content(catalogue_, "application/json");
                             });
        server_.server().Get(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{\"code\":1}", "text/plain");
        });
        server_.Start();
    }
    std::string Base() const { return "http://" + server_.HostPort(); }
    int CatalogueRequests() const { return catalogue_requests_; }

    static std::string TwoRegions() {
        return TextCodec::Utf8ToGbk(
            R"([{"old_name":"电信一","new_name":"艾欧尼亚","domain":"127.0.0.2"},)"
            R"({"old_name":"电信二","new_name":"祖安","domain":"127.0.0.3"}])");
    }

  private:
    const std::string catalogue_;
    std::atomic<int> catalogue_requests_{0};
    testing::LoopbackHttpServer server_;
};

// A running quillark-cli whose output is drained as it comes.
class RunningCli {
  public:
    explicit RunningCli(const std::vector<std::string>& arguments) {
        std::vector<std::string> args = {QUILLARK_CLI_BINARY};
        args.insert(args.end(), arguments.begin(), arguments.end());
        errors_ = std::tmpfile();
        pid_ = testing::SpawnWithPipe(args, {}, out_fd_, fileno(errors_));
        if (pid_ > 0) {
            reader_ = std::thread([this] {
                char buffer[4096];
                for (ssize_t n; (n = read(out_fd_, buffer, sizeof buffer)) > 0;) {
                    std::lock_guard lock(mutex_);
                    output_.append(buffer, static_cast<size_t>(n));
                    more_output_.notify_all();
                }
            });
        }
    }
    ~RunningCli() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        if (out_fd_ >= 0) {
            close(out_fd_);
        }
        std::fclose(errors_);
    }
    RunningCli(const RunningCli&) = delete;
    RunningCli& operator=(const RunningCli&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const { kill(pid_, signal); }
    // The exit status; minus the signal for a process a signal ended.
    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    // Whether standard output has held `text` within `timeout`.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return more_output_.wait_for(lock, timeout,
                                     [&] { return output_.find(text) != std::string::npos; });
    }
    std::string Errors() const {
        std::string text;
        std::rewind(errors_);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors_)) > 0;) {
            text.append(buffer, n);
        }
        return text;
    }

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::FILE* errors_ = nullptr;
    std::thread reader_;
    bool exited_ = false;
    std::mutex mutex_;
    std::condition_variable more_output_;
    std::string output_;
};

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(HeadlessRun, ASigtermAtAnyMomentEndsTheProgramWithinASecondAndAHalf) {
    Services services(Services::TwoRegions());
    struct Moment {
        const char* name;
        // The service that holds the run there; none: every one answers.
        const char* silent_option;
    } moments[] = {
        {"catalogue download", "--catalogue-url"},
        {"location lookups", "--location-url"},
        {"status requests of the first pass", "--status-url"},
        {"between passes", nullptr},
    };
    for (const Moment& moment : moments) {
        for (const bool once : {false, true}) {
            SCOPED_TRACE(std::string(moment.name) + (once ? " --once" : " --interval"));
            testing::SilentListener silent;
            ASSERT_NE(silent.Port(), 0);
            std::vector<std::string> arguments = {"--format", "tsv", "--endpoints",
                                                  services.Base()};
            arguments.insert(arguments.end(),
                             once ? std::initializer_list<std::string>{"--once"}
                                  : std::initializer_list<std::string>{"--interval", "60"});
            if (moment.silent_option != nullptr) {
                arguments.insert(arguments.end(), {moment.silent_option, silent.Url("")});
            }
            RunningCli cli(arguments);
            ASSERT_TRUE(cli.Started());
            // At the moment: the silent service holds a request of the run's,
            // or the first pass has been printed.
            if (moment.silent_option != nullptr) {
                ASSERT_TRUE(silent.ClientWaiting(30000));
            } else {
                ASSERT_TRUE(cli.WaitForOutput("127.0.0.3", 30s));
            }

            const auto signalled = Clock::now();
            cli.Signal(SIGTERM);
            const int status = cli.Wait();
            const auto took = Clock::now() - signalled;

            // Ended by the program itself, not by the signal: 143 for an
            // unfinished --once, 0 for a repeating run. A --once that has
            // finished its pass may be past its wait already.
            if (moment.silent_option != nullptr || !once) {
                EXPECT_EQ(status, once ? 128 + SIGTERM : 0) << cli.Errors();
            }
            EXPECT_LT(took, 1500ms)
                << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        }
    }
}

TEST(HeadlessRun, AnAnswerThatIsNoCatalogueExitsThreeAndIsAskedForAgain) {
    const std::string shapes[] = {
        R"({"error":"rate limited","retry":30})",
        "<html><body><script>var portal = {login: true};</script></body></html>",
        R"({"data":{"regions":{"list":{}}}})",
        "[]",
    };
    for (const std::string& shape : shapes) {
        SCOPED_TRACE(shape);
        Services services(shape);
        const std::string reason =
            "无法下载服务器列表: 服务器列表内容无法识别 (" + services.Base() + kCataloguePath + ")";

        const testing::ChildResult once = testing::RunChild(
            {QUILLARK_CLI_BINARY, "--once", "--format", "tsv", "--endpoints", services.Base()});
        EXPECT_EQ(once.exit_code, 3) << once.errors;
        EXPECT_EQ(Occurrences(once.errors, reason), 1) << once.errors;
        // The header at most: no rows of an answer that is no catalogue.
        EXPECT_LE(Occurrences(once.output, "\n"), 1) << once.output;

        // Every pass asks for it again.
        const int before = services.CatalogueRequests();
        RunningCli repeating(
            {"--interval", "1", "--format", "tsv", "--endpoints", services.Base()});
        ASSERT_TRUE(repeating.Started());
        ASSERT_TRUE(repeating.WaitForOutput("server\t", 30s));  // the first attempt is over
        std::this_thread::sleep_for(3500ms);
        repeating.Signal(SIGTERM);
        EXPECT_EQ(repeating.Wait(), 0);
        EXPECT_GE(services.CatalogueRequests() - before, 3);
        EXPECT_EQ(Occurrences(repeating.Errors(), reason), 1) << repeating.Errors();
    }
}

}  // namespace
}  // namespace quillark
