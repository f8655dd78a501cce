#include "app/tray_alert_notifier.h"

#include <QSystemTrayIcon>

namespace quillark {

void TrayAlertNotifier::Notify(const QString& title, const QString& message) {
    if (!shown_since_.isValid() || shown_since_.elapsed() > kShownMilliseconds) {
        shown_lines_.clear();
        earlier_lines_ = 0;
    }
    shown_lines_.append(message);
    while (shown_lines_.size() > kMaxLines) {
        shown_lines_.removeFirst();
        ++earlier_lines_;
    }
    QStringList lines = shown_lines_;
    if (earlier_lines_ > 0) {
        lines.prepend(QString::fromUtf8("（另有 %1 条更早的提醒）").arg(earlier_lines_));
    }
    shown_since_.start();
    tray_.showMessage(title, lines.join('\n'), QSystemTrayIcon::Information, kShownMilliseconds);
}

}  // namespace quillark
