#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "app/server_list_model.h"
#include "app/server_list_view.h"
#include "listview/list_control.h"

class QThread;

namespace quillark {

// The server list's ListControl: on the UI thread every operation runs at
// once; from any other thread it is carried to the UI thread and the caller
// waits. Create it on the UI thread.
//
// Carrying: calls go into a queue of our own (std::mutex), and one posted
// Drain() per batch runs them on the UI thread in order; a waiting caller is
// released through a std::condition_variable. This is what
// Qt::BlockingQueuedConnection does, with the hand-over in code that
// ThreadSanitizer sees (Qt 6's own semaphore is a bare futex in an
// uninstrumented library), and with one event per batch instead of one per
// call.
//
// Detach() (the window is going away) makes every later operation a no-op
// that returns empty values, so threads that outlive the window do not touch
// a destroyed list.
class QtListControl : public QObject, public ListControl {
    Q_OBJECT
  public:
    explicit QtListControl(QWidget* view_parent);
    ~QtListControl() override;

    ServerListView* View() const { return view_; }
    ServerListModel* Model() const { return model_; }
    void Detach();

    RowId InsertRow(const std::string& text, StatePicture picture) override;
    void DeleteAllRows() override;
    int RowCount() override;
    std::vector<RowId> RowIds() override;
    std::string GetCellText(RowId row, int column) override;
    void SetCellText(RowId row, int column, const std::string& text) override;
    StatePicture GetStatePicture(RowId row) override;
    void SetStatePicture(RowId row, StatePicture picture) override;
    std::optional<Colour> GetRowColour(RowId row) override;
    void SetRowColour(RowId row, Colour text) override;
    void ClearRowColours() override;
    RowId SelectedRow() override;
    void SetRowValue(RowId row, std::int32_t value) override;
    void SortRows(const RowComparator& comparator) override;
    SortArrow GetColumnArrow(int column) override;
    void SetColumnArrow(int column, SortArrow arrow) override;
    void SetHeaderImageList(HeaderImageList images) override;
    void RunOnOwnerThread(const std::function<void()>& task) override;

    // Runs the queued calls (UI thread).
    Q_INVOKABLE void Drain();

  private:
    struct Completion;
    struct PendingCall {
        std::function<void()> work;
        std::shared_ptr<Completion> done;  // null for a posted call
    };
    void Enqueue(std::function<void()> work, std::shared_ptr<Completion> done);
    void CallAndWait(const std::function<void()>& work);
    bool OnOwnerThread() const;
    template <typename Result, typename Work>
    Result Call(Work work, Result fallback = Result());

    QThread* const owner_;
    std::atomic<bool> detached_{false};
    std::mutex queue_lock_;
    std::deque<PendingCall> queue_;
    bool drain_posted_ = false;
    // Touched on the UI thread only.
    QPointer<ServerListModel> model_;
    QPointer<ServerListView> view_;
};

}  // namespace quillark
