#pragma once

#include <QWidget>

class QLabel;
class QTreeWidget;

namespace quillark {

class AlertLog;

// The alert log as a window: time, region and change, newest first; it
// follows the log while open.
class AlertLogWindow : public QWidget {
    Q_OBJECT
  public:
    AlertLogWindow(const AlertLog& log, QWidget* parent);

    QTreeWidget* List() const { return list_; }

  private:
    void Fill();

    const AlertLog& log_;
    QTreeWidget* list_ = nullptr;
    QLabel* summary_ = nullptr;
};

}  // namespace quillark
