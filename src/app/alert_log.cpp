/*
 * Appends an alert, drops oldest entries beyond kMaxEntries counting each, then emits Added.
 */
#include "app/alert_log.h"

namespace quillark {

void AlertLog::Add(AlertLogEntry entry) {
    entries_.push_back(std::move(entry));
    while (entries_.size() > kMaxEntries) {
        entries_.pop_front();
        ++dropped_;
    }
    emit Added();
}

}  // namespace quillark
