#pragma once

#include <curl/curl.h>

#include <mutex>

namespace quillark {

// libcurl's process-wide set-up, done once by whichever HTTP code runs first.
inline void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace quillark
