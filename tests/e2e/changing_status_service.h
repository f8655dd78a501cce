#pragma once

// The region status service on a server of the test's own, on 127.0.0.1:
// the fixture's three status resources, whose state table a test can change
// between passes.

#include <httplib.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace quillark::testing {

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The three status resources of the fixture on a server of the test's own,
// whose state table can change between passes.
class ChangingStatusService {
  public:
    ChangingStatusService() {
        const std::string data = QUILLARK_TEST_DATA "/e2e/";
        const std::pair<const char*, std::string> files[] = {
            {"/act/a20150326dqpd/js/LOL_SERVER_STATUS.js", FileText(data + "LOL_SERVER_STATUS.js")},
            {"/comm-htdocs/js/game_area/lol_server_select.js",
             FileText(data + "lol_server_select.js")}};
        for (const auto& [path, body] : files) {
            server_.Get(path, [body](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, "application/javascript");
            });
        }
        codes_ = FileText(data + "getServerStatus.php");
        server_.Get("/lol/act/a20150325ServerStatus/getServerStatus.php",
                    [this](const httplib::Request&, httplib::Response& response) {
                        std::lock_guard lock(mutex_);
                        response.set_content(codes_, "text/plain");
                    });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ChangingStatusService() {
        server_.stop();
        thread_.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Region 1 (艾欧尼亚) advertises code 1 (拥挤) instead of 0 (正常).
    void ChangeRegionOne() {
        std::lock_guard lock(mutex_);
        codes_ = std::regex_replace(codes_, std::regex(R"("1":"0")"), R"("1":"1")");
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string codes_;
};

}  // namespace quillark::testing
