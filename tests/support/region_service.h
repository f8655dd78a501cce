/*
 * Each route is registered on one SlowHttpServer before Start, so every answer comes after the
 * server's delay and counts toward its in-flight figures. MakeEndpoints hands the client the five
 * URLs. The handlers run on the server's worker threads and read the down switches and the host
 * overrides on each request, so the test thread can flip them at any time after start and the next
 * request sees the change. The catalogue and the status script are sent GBK-encoded; the status
 * query and the location answers go out as they are built.
 */
#pragma once

// The five web resources on one slow loopback server: a catalogue of `count`
// regions on loopback hosts (127.0.1.1, 127.0.1.2, ...), a location answer
// for each address and the three status resources naming every region.
// Region n is "电信<n in Chinese numerals>" / "大区n" located in "城市n"; the
// location service fails for the addresses listed in `failing_locations`.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "catalogue/endpoints.h"
#include "platform/text/text_codec.h"
#include "support/slow_http_server.h"

namespace quillark::testing {

// Examples: 12 gives "十二" (no leading digit below 20 with nothing before it), 25 gives "二十五", 105
// gives "一百零五", 110 gives "一百一十" (the tens digit is kept once hundreds are written), and 0 gives
// empty text because kDigits[0] is empty.
inline std::string ChineseNumber(int n) {
    static const char* const kDigits[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    std::string text;
    if (n >= 100) {
        text += std::string(kDigits[n / 100]) + "百";
        n %= 100;
        if (n > 0 && n < 10) {
            text += "零";
        }
    }
    if (n >= 10) {
        text += std::string(n >= 20 || !text.empty() ? kDigits[n / 10] : "") + "十";
        n %= 10;
    }
    return text + kDigits[n];
}

inline std::string RegionHost(int n) {
    return "127.0.1." + std::to_string(n);
}

class RegionService {
  public:
    // Start runs only after all routes are added. The handlers capture this, so each request reads
    // the current switch and host values rather than copies taken here.
    RegionService(int count, std::chrono::milliseconds delay, std::set<int> failing_locations = {})
        : server_(delay), count_(count), failing_(std::move(failing_locations)) {
        server_.Get("/catalogue.json",
                    [this](const httplib::Request&, httplib::Response& response) {
                        if (catalogue_down_) {
                            response.status = 503;
                            return;
                        }
                        response.set_content(Catalogue(), "application/json");
                    });
        server_.Get("/ip", [this](const httplib::Request& request, httplib::Response& response) {
            if (location_down_) {
                response.status = 503;
                return;
            }
            // A request without an ip parameter gives empty text, which matches no region host and
            // so gets the invalid-ip answer.
            response.set_content(LocationAnswer(request.get_param_value("ip")), "application/json");
        });
        server_.Get("/status.js", [this](const httplib::Request&, httplib::Response& response) {
            if (status_down_) {
                response.status = 503;
                return;
            }
            response.set_content(StatusScript(), "application/javascript");
        });
        server_.Get("/query.php", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(StatusQuery(), "text/plain");
        });
        // No down switch here: this resource always answers with an empty list.
        server_.Get("/select.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("LOLServerSelect.STD_DATA=[];", "application/javascript");
        });
        server_.Start();
    }

    Endpoints MakeEndpoints() const {
        Endpoints endpoints;
        endpoints.catalogue = server_.Url("/catalogue.json");
        endpoints.status_script = server_.Url("/status.js");
        endpoints.status_query = server_.Url("/query.php");
        endpoints.server_select = server_.Url("/select.js");
        // The prefix ends with "?ip=" so the caller appends the address to look up.
        endpoints.location_prefix = server_.Url("/ip?ip=");
        return endpoints;
    }

    // Region n's catalogue entry names `host` instead of its loopback address.
    void SetHost(int n, std::string host) {
        // Locked because HostOf reads the map on server worker threads while a test may call
        // SetHost.
        std::lock_guard lock(hosts_mutex_);
        hosts_[n] = std::move(host);
    }

    // While down, the catalogue answers 503.
    void SetCatalogueDown(bool down) { catalogue_down_ = down; }
    // While down, the status script answers 503.
    void SetStatusDown(bool down) { status_down_ = down; }
    // While down, the location service answers 503.
    void SetLocationDown(bool down) { location_down_ = down; }
    const SlowHttpServer& server() const { return server_; }
    // See SlowHttpServer::HoldUntilInFlight.
    void HoldUntilInFlight(int count, std::chrono::milliseconds limit) {
        server_.HoldUntilInFlight(count, limit);
    }

    // The location line the program shows for region n (GBK).
    static std::string LocationLine(int n) {
        return TextCodec::Utf8ToGbk("中国 - 城市" + std::to_string(n) + "电信");
    }

  private:
    std::string Catalogue() const {
        std::string json = "[";
        for (int n = 1; n <= count_; ++n) {
            json += (n > 1 ? "," : "") + std::string("{\"old_name\":\"电信") + ChineseNumber(n) +
                    "\",\"new_name\":\"大区" + std::to_string(n) + "\",\"domain\":\"" + HostOf(n) +
                    "\"}";
        }
        return TextCodec::Utf8ToGbk(json + "]");
    }

    std::string HostOf(int n) const {
        std::lock_guard lock(hosts_mutex_);
        const auto named = hosts_.find(n);
        return named != hosts_.end() ? named->second : RegionHost(n);
    }

    // The lookup compares against the loopback address, not HostOf, so a host set by SetHost does
    // not change which addresses get a location.
    std::string LocationAnswer(const std::string& address) const {
        for (int n = 1; n <= count_; ++n) {
            if (address == RegionHost(n) && !failing_.contains(n)) {
                return "{\"code\":0,\"data\":{\"country\":\"中国\",\"area\":\"\",\"region\":\"\","
                       "\"city\":\"城市" +
                       std::to_string(n) + "\",\"county\":\"\",\"isp\":\"电信\"}}";
            }
        }
        return "{\"code\":1,\"data\":\"invalid ip\"}";
    }

    // With count 2 this gives "var s = { ServerInfo : { '1':'大区1','2':'大区2', }, ServerStatus : {
    // 'a':'正常' }, };", trailing commas included.
    std::string StatusScript() const {
        std::string info;
        for (int n = 1; n <= count_; ++n) {
            info += "'" + std::to_string(n) + "':'大区" + std::to_string(n) + "',";
        }
        return TextCodec::Utf8ToGbk("var s = { ServerInfo : { " + info +
                                    " }, ServerStatus : { 'a':'正常' }, };");
    }

    // With count 2 this gives [{"1":"a","2":"a",},{}], every region carrying the status key "a"
    // that the script names 正常.
    std::string StatusQuery() const {
        std::string query = "[{";
        for (int n = 1; n <= count_; ++n) {
            query += "\"" + std::to_string(n) + "\":\"a\",";
        }
        return query + "},{}]";
    }

    SlowHttpServer server_;
    int count_;
    std::set<int> failing_;
    mutable std::mutex hosts_mutex_;
    std::map<int, std::string> hosts_;
    // Atomic because the Set...Down calls come from the test thread while the handlers read them
    // on worker threads.
    std::atomic<bool> catalogue_down_{false};
    std::atomic<bool> status_down_{false};
    std::atomic<bool> location_down_{false};
};

}  // namespace quillark::testing
