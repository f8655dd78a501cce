/*
 * Shows each alert as one status-strip notice: the title, a full-width colon, then the message.
 * The kind is ignored.
 */
#include "app/strip_alert_notifier.h"

#include "app/status_strip.h"

namespace quillark {

void StripAlertNotifier::Notify(const QString& title, const QString& message, Kind /*kind*/) {
    strip_.ShowNotice(title + QString::fromUtf8("：") + message);
}

}  // namespace quillark
