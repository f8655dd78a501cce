#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/endpoints.h"
#include "catalogue/source_health.h"
#include "catalogue/status_tables.h"
#include "http/request_pool.h"
#include "http/shared_cookies.h"

namespace quillark {

// The advertised state of each region, read from three of the publisher's
// script resources. They are not a clean interface: each is cut between fixed
// markers into comma-separated pieces, and a lookup chains from the region's
// name to its id, from the id to a state code and from the code to a label by
// searching those pieces for quoted fragments.
class RegionStatusFeed {
  public:
    // Publishes into `store`, which the lookups read; the requests share
    // `cookies` (optional). Both must outlive the feed. The feed's request
    // threads live as long as it does; `stop` aborts its requests.
    RegionStatusFeed(Endpoints endpoints, StatusTableStore& store, SharedCookies* cookies = nullptr,
                     std::stop_token stop = {})
        : endpoints_(std::move(endpoints)),
          store_(store),
          requests_(kResources, cookies, std::move(stop)) {}

    // Reads the three resources at once and, when all three have ended,
    // publishes a new set of tables; a request that fails leaves its tables
    // empty. A call made while another call's fetch is running starts no
    // fetch of its own: it waits for that one and shares its tables. Always
    // true once it has run.
    bool FetchRegionStatus();
    // Why the last fetch's requests failed, with the first failing address,
    // in the user's words; empty when every request completed.
    std::string LastFailure() const;
    // Up when the last fetch's requests completed and its tables can look up
    // every state.
    SourceHealth Health() const;

    // Threads the feed's requests have started over its life.
    int RequestThreadsStarted() const { return requests_.ThreadsStarted(); }

    // "停机", a label from the feed, or "未知状态", by the latest tables; the
    // name and the label in UTF-8, as the board holds them.
    std::string LookupRegionStatus(std::string_view region_name) const;

    // The same by `tables`, whose pieces are GBK text: the name and the label
    // are GBK too, as the searches count GBK bytes.
    static std::string LookupRegionStatus(const StatusTables& tables, std::string_view region_name);

    // The tables of one fetch, from the three resources as GBK text.
    static StatusTables CutTables(std::string_view status_script, std::string_view status_query,
                                  std::string_view server_select);

    // The text between the first `start` marker and the first `end` marker
    // after it, markers found ignoring ASCII case; empty when either is missing.
    static std::string TextBetween(std::string_view text, std::string_view start,
                                   std::string_view end);
    // Pieces between commas; none after a final comma, none for empty text.
    static std::vector<std::string> SplitPieces(std::string_view text);
    // Response bytes in the resources' Chinese encoding, as GBK text.
    static std::string BytesToGbText(std::string_view bytes);

  private:
    // The three resources, read at once.
    static constexpr int kResources = 3;

    void FetchAndPublish();

    Endpoints endpoints_;
    StatusTableStore& store_;
    RequestPool requests_;

    // Whether a fetch is running, and how many have ended, so that a caller
    // that arrived during one can wait for exactly that one.
    std::mutex fetch_mutex_;
    std::condition_variable fetch_ended_;
    bool fetching_ = false;
    std::uint64_t fetches_ended_ = 0;

    mutable std::mutex failure_mutex_;
    std::string last_failure_;
    SourceHealth health_;
};

}  // namespace quillark
