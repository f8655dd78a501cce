#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <set>

#include "app/alert_log.h"
#include "app/alert_notifier.h"
#include "board/row_id.h"
#include "history/state_change.h"

namespace quillark {

class SessionHistory;

// Which regions the user watches, and what to tell them when a watched
// region's advertised state changes or its host stops or starts answering.
// The history reports changes on the pass threads; they are carried to this
// object's (the UI) thread before anything else happens.
class RegionAlerts : public QObject {
    Q_OBJECT
  public:
    // A region's name as the list shows it, by row identity.
    using NameOf = std::function<QString(RowId)>;

    RegionAlerts(AlertNotifier& notifier, NameOf name_of, QObject* parent = nullptr);
    ~RegionAlerts() override;

    void SetWatched(RowId row, bool watched);
    bool IsWatched(RowId row) const;
    // Every region, watched one by one or not.
    void SetAllRegions(bool all);
    bool AllRegions() const { return all_regions_; }

    // Hears `history`'s changes from now on (replacing its previous listener).
    // `history` may outlive this object.
    void Listen(SessionHistory& history);
    // Notifies about `change` when its region is watched. UI thread.
    void Handle(const StateChange& change);

    // Every alert told so far, for the user to read back.
    const AlertLog& Log() const { return log_; }

    static QString Title();
    // What changed, for a region called `region`.
    static QString ChangeText(const QString& region, const StateChange& change);
    // What changed, without the region.
    static QString ChangeOnly(const StateChange& change);

  private:
    class Relay;

    AlertNotifier& notifier_;
    NameOf name_of_;
    std::set<RowId> watched_;
    bool all_regions_ = false;
    AlertLog log_;
    std::shared_ptr<Relay> relay_;
};

}  // namespace quillark
