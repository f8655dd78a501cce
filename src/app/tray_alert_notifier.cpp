#include "app/tray_alert_notifier.h"

#include <QSystemTrayIcon>

namespace quillark {

void TrayAlertNotifier::Notify(const QString& title, const QString& message) {
    tray_.showMessage(title, message, QSystemTrayIcon::Information, kShownMilliseconds);
}

}  // namespace quillark
