#pragma once

#include "app/alert_notifier.h"

class QSystemTrayIcon;

namespace quillark {

// Alerts as the desktop's notifications, through the tray icon.
class TrayAlertNotifier : public AlertNotifier {
  public:
    // Shown this long where the desktop lets the program choose.
    static constexpr int kShownMilliseconds = 10'000;

    explicit TrayAlertNotifier(QSystemTrayIcon& tray) : tray_(tray) {}
    void Notify(const QString& title, const QString& message) override;

  private:
    QSystemTrayIcon& tray_;
};

}  // namespace quillark
