#include "platform/sys/stop_request.h"

// What both systems share: the request, once a Wait has seen it.

namespace quillark {

bool StopRequest::Requested() const {
    return source_.stop_requested();
}

std::stop_token StopRequest::Token() const {
    return source_.get_token();
}

int StopRequest::ExitCode() const {
    return exit_code_;
}

}  // namespace quillark
