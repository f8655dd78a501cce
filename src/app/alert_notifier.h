#pragma once

#include <QString>

namespace quillark {

// Where the alerts about watched regions go: a desktop notification, or the
// status strip where the desktop has no tray. UI thread.
class AlertNotifier {
  public:
    // What an alert is about: a notifier short of room drops answering
    // alerts before it hides an advertised state change.
    enum class Kind { kStateChange, kAnswering };

    virtual ~AlertNotifier() = default;
    virtual void Notify(const QString& title, const QString& message, Kind kind) = 0;
};

}  // namespace quillark
