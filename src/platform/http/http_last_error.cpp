/*
 * Each thread keeps its own failure reason in a thread_local string; Set replaces it, Clear
 * empties it and Get reads it.
 */
#include "platform/http/http_last_error.h"

namespace quillark {
namespace {

std::string& ThreadReason() {
    thread_local std::string reason;
    return reason;
}

}  // namespace

const std::string& HttpLastError::Get() {
    return ThreadReason();
}

void HttpLastError::Set(std::string_view reason) {
    ThreadReason() = reason;
}

void HttpLastError::Clear() {
    ThreadReason().clear();
}

}  // namespace quillark
