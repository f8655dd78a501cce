#pragma once

#include "app/alert_notifier.h"

namespace quillark {

class StatusStrip;

// Alerts in the status strip, for desktops without a tray.
class StripAlertNotifier : public AlertNotifier {
  public:
    explicit StripAlertNotifier(StatusStrip& strip) : strip_(strip) {}
    void Notify(const QString& title, const QString& message, Kind kind) override;

  private:
    StatusStrip& strip_;
};

}  // namespace quillark
