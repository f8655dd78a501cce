// quillark-cli run whole against loopback services: stopped at every moment
// of its run, and given answers that are no catalogue.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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
                while (read(out_fd_, buffer, sizeof buffer) > 0) {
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
    // The exit status, 128 plus the signal for a process killed by one.
    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
};

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(HeadlessRun, ASigtermAtAnyMomentEndsTheProgramWithinASecondAndAHalf) {
    testing::SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    const std::string silent_base = silent.Url("");
    Services services(Services::TwoRegions());
    struct Moment {
        const char* name;
        std::vector<std::string> endpoints;
    } moments[] = {
        {"catalogue download", {"--endpoints", silent_base}},
        {"location lookups", {"--endpoints", services.Base(), "--location-url", silent_base}},
        {"status requests of the first pass",
         {"--endpoints", services.Base(), "--status-url", silent_base}},
        {"between passes", {"--endpoints", services.Base()}},
    };
    for (const Moment& moment : moments) {
        for (const char* mode : {"--interval", "--once"}) {
            SCOPED_TRACE(std::string(moment.name) + " " + mode);
            std::vector<std::string> arguments = {"--format", "tsv", mode};
            if (std::string(mode) == "--interval") {
                arguments.push_back("60");
            }
            arguments.insert(arguments.end(), moment.endpoints.begin(), moment.endpoints.end());
            RunningCli cli(arguments);
            ASSERT_TRUE(cli.Started());
            std::this_thread::sleep_for(1s);

            const auto signalled = Clock::now();
            cli.Signal(SIGTERM);
            const int status = cli.Wait();
            const auto took = Clock::now() - signalled;

            const bool finished_once =
                std::string(mode) == "--once" && std::string(moment.name) == "between passes";
            if (!finished_once) {
                EXPECT_EQ(status, 128 + SIGTERM) << cli.Errors();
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
        std::this_thread::sleep_for(3500ms);
        repeating.Signal(SIGTERM);
        EXPECT_EQ(repeating.Wait(), 128 + SIGTERM);
        EXPECT_GE(services.CatalogueRequests() - before, 3);
        EXPECT_EQ(Occurrences(repeating.Errors(), reason), 1) << repeating.Errors();
    }
}

}  // namespace
}  // namespace quillark
