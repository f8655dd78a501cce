#pragma once

#include <QString>

namespace quillark {

// Where the alerts about watched regions go: a desktop notification, or the
// status strip where the desktop has no tray. UI thread.
class AlertNotifier {
  public:
    virtual ~AlertNotifier() = default;
    virtual void Notify(const QString& title, const QString& message) = 0;
};

}  // namespace quillark
