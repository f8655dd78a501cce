#pragma once

#include "http/cookie_jar.h"
#include "platform/http/platform_cookie_store.h"

namespace quillark {

// The cookies that request objects share, owned by whoever makes the
// requests (the program): the jar of CookieMode::kSharedJar and the store of
// CookieMode::kPlatformStore. Both do their own locking, so requests on
// several threads may share them.
struct SharedCookies {
    CookieJar jar;
    PlatformCookieStore platform_store;
};

}  // namespace quillark
