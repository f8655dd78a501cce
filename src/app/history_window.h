#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "board/row_id.h"
#include "history/region_history.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QGraphicsSimpleTextItem;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QTimer;
class QValueAxis;

namespace quillark {

class SessionHistory;

// One region's round-trip times over the session as a chart: the answered
// echoes as a line, the losses as red marks along the bottom, the changes of
// the advertised state as marks along the top labelled with the new state;
// below it the statistics and a button that exports the samples as CSV.
// Reads the history again while it is open, so new passes appear as they end.
class HistoryWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRefreshMilliseconds = 1000;

    // `history` outlives the window.
    HistoryWindow(const SessionHistory& history, RowId row, const QString& region_name,
                  QWidget* parent = nullptr);

    RowId Row() const { return row_; }
    // Reads the region's history and redraws when it has new samples.
    void Refresh();
    // Asks where to save, then writes the samples there.
    void ExportCsv();

    QChartView* ChartView() const { return chart_view_; }
    QLineSeries* RttSeries() const { return rtt_series_; }
    QScatterSeries* LossSeries() const { return loss_series_; }
    QScatterSeries* ChangeSeries() const { return change_series_; }
    // The labels over the change marks, oldest first.
    QStringList ChangeLabels() const;
    QString StatisticsText() const;
    QPushButton* ExportButton() const { return export_button_; }

  private:
    void BuildChart(const QString& region_name);
    void Redraw(const RegionHistory& region);
    void DrawChangeLabels(const RegionHistory& region, double top_ms);
    // Keeps each label over its mark as the plot area changes.
    void PlaceChangeLabels();

    const SessionHistory& history_;
    const RowId row_;
    const QString region_name_;
    std::uint64_t drawn_samples_ = 0;

    QChart* chart_ = nullptr;
    QChartView* chart_view_ = nullptr;
    QLineSeries* rtt_series_ = nullptr;
    QScatterSeries* loss_series_ = nullptr;
    QScatterSeries* change_series_ = nullptr;
    QDateTimeAxis* time_axis_ = nullptr;
    QValueAxis* rtt_axis_ = nullptr;
    std::vector<QGraphicsSimpleTextItem*> change_labels_;  // owned by the chart
    QLabel* statistics_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
};

}  // namespace quillark
