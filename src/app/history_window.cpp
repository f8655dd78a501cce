/*
 * Draws one region's latency over the session and keeps it current. The constructor builds the
 * chart, statistics label and export button, then a one-second timer calls Refresh. Refresh
 * redraws only when the row's sent count differs from drawn_samples_; Redraw refills the answer
 * line and loss marks, rescales both axes and has DrawChangeLabels rebuild the state marks, each
 * with a text item that PlaceChangeLabels keeps over its mark as the plot area moves. ExportCsv
 * writes the region's samples to a file the user picks.
 */
#include "app/history_window.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QScatterSeries>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <chrono>

#include "app/history_csv.h"
#include "app/history_text.h"
#include "history/session_history.h"

namespace quillark {
namespace {

const QColor kRttColour(0, 120, 215);
const QColor kLossColour(220, 0, 0);
const QColor kChangeColour(230, 120, 0);
// The axis top never goes below 10 ms, so a region answering in 1 or 2 ms still gets a readable
// scale.
constexpr double kLowestTopMs = 10;
// Room above the highest answer for the change marks and their labels.
constexpr double kHeadroom = 1.35;
constexpr double kChangeMarkHeight = 0.9;  // of the axis
// At least a second of blank time on each side, so a lone sample does not sit on the axis edge.
constexpr qint64 kLeastTimePaddingMs = 1000;

qreal ChartTime(std::chrono::system_clock::time_point time) {
    return static_cast<qreal>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// A file name from the region's name: no separators or other characters a
// file system may refuse.
QString SuggestedFileName(const QString& region_name) {
    QString name;
    for (const QChar character : region_name) {
        // Any character that is not a letter or digit becomes an underscore, so "EU / West" gives
        // "EU___West".
        name += character.isLetterOrNumber() ? character : QChar('_');
    }
    return QString::fromUtf8("延迟历史-%1-%2.csv")
        .arg(name, QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"));
}

}  // namespace

HistoryWindow::HistoryWindow(const SessionHistory& history, RowId row, const QString& region_name,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history), row_(row), region_name_(region_name) {
    setObjectName("historyWindow");
    setWindowTitle(QString::fromUtf8("延迟历史 - %1").arg(region_name));
    resize(760, 460);
    BuildChart(region_name);

    statistics_ = new QLabel(this);
    statistics_->setObjectName("historyStatistics");
    statistics_->setTextFormat(Qt::PlainText);
    statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    export_button_ = new QPushButton(QString::fromUtf8("导出 CSV..."), this);
    connect(export_button_, &QPushButton::clicked, this, &HistoryWindow::ExportCsv);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(statistics_, 1);
    bottom->addWidget(export_button_, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart_view_, 1);
    layout->addLayout(bottom);

    refresh_timer_ = new QTimer(this);
    connect(refresh_timer_, &QTimer::timeout, this, &HistoryWindow::Refresh);
    refresh_timer_->start(kRefreshMilliseconds);
    // The placeholder and the disabled button stay until Redraw first finds samples; the Refresh
    // call below may replace them at once.
    statistics_->setText(QString::fromUtf8("还没有测速结果：测速完成后这里显示延迟历史。"));
    export_button_->setEnabled(false);
    Refresh();
}

void HistoryWindow::BuildChart(const QString& region_name) {
    chart_ = new QChart;
    chart_->setTitle(region_name);
    chart_->legend()->setAlignment(Qt::AlignBottom);

    rtt_series_ = new QLineSeries;
    rtt_series_->setName(QString::fromUtf8("往返时间 (ms)"));
    rtt_series_->setColor(kRttColour);
    rtt_series_->setPointsVisible(true);
    loss_series_ = new QScatterSeries;
    loss_series_->setName(QString::fromUtf8("丢包"));
    loss_series_->setColor(kLossColour);
    loss_series_->setBorderColor(kLossColour);
    loss_series_->setMarkerSize(9);
    change_series_ = new QScatterSeries;
    change_series_->setName(QString::fromUtf8("状态变化"));
    change_series_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    change_series_->setColor(kChangeColour);
    change_series_->setBorderColor(kChangeColour);
    change_series_->setMarkerSize(12);

    time_axis_ = new QDateTimeAxis;
    time_axis_->setFormat("HH:mm:ss");
    time_axis_->setTitleText(QString::fromUtf8("时间"));
    rtt_axis_ = new QValueAxis;
    rtt_axis_->setLabelFormat("%d");
    rtt_axis_->setTitleText(QString::fromUtf8("往返时间 (ms)"));
    chart_->addAxis(time_axis_, Qt::AlignBottom);
    chart_->addAxis(rtt_axis_, Qt::AlignLeft);
    for (QXYSeries* series :
         {static_cast<QXYSeries*>(rtt_series_), static_cast<QXYSeries*>(loss_series_),
          static_cast<QXYSeries*>(change_series_)}) {
        chart_->addSeries(series);
        series->attachAxis(time_axis_);
        series->attachAxis(rtt_axis_);
    }
    // A resize moves the plot area and so every mark's pixel position; the labels are plain
    // graphics items and must be moved by hand.
    connect(chart_, &QChart::plotAreaChanged, this, &HistoryWindow::PlaceChangeLabels);

    chart_view_ = new QChartView(chart_, this);  // the view owns the chart
    chart_view_->setRenderHint(QPainter::Antialiasing);
}

void HistoryWindow::Refresh() {
    const std::optional<LatencyStatistics> statistics = history_.Statistics(row_);
    // With drawn_samples_ starting at 0, nothing is drawn until a sample has been sent, and an
    // unchanged count skips the redraw.
    if (!statistics || statistics->sent == drawn_samples_) {
        return;
    }
    if (const std::optional<RegionHistory> region = history_.Region(row_)) {
        Redraw(*region);
    }
}

void HistoryWindow::Redraw(const RegionHistory& region) {
    const std::vector<LatencySample> samples = region.Samples();
    const LatencyStatistics statistics = region.Statistics();
    // Recorded before the empty check, so a history that has sent but kept no samples is not read
    // again every second.
    drawn_samples_ = statistics.sent;
    if (samples.empty()) {
        return;
    }
    // A highest answer of 80 ms asks for 108, which applyNiceNumbers may round up to a tidier top;
    // the 10 ms floor covers tiny maxima.
    rtt_axis_->setRange(0, std::max(kLowestTopMs, statistics.max_ms * kHeadroom));
    rtt_axis_->applyNiceNumbers();
    // The rounded top, not the one asked for, places the change marks, so they sit at 90% of what
    // the axis really shows.
    const double top_ms = rtt_axis_->max();

    QList<QPointF> answers;
    QList<QPointF> losses;
    for (const LatencySample& sample : samples) {
        if (sample.Answered()) {
            answers.append({ChartTime(sample.time), static_cast<qreal>(sample.rtt_ms)});
        } else {
            // A loss has no round-trip time, so it lies on the time axis at 0 ms.
            losses.append({ChartTime(sample.time), 0});
        }
    }
    rtt_series_->replace(answers);
    loss_series_->replace(losses);

    // The history keeps its samples in time order; the range still spans
    // every one of them, whatever their order.
    const auto [earliest, latest] = std::minmax_element(
        samples.begin(), samples.end(),
        [](const LatencySample& a, const LatencySample& b) { return a.time < b.time; });
    const qint64 first = static_cast<qint64>(ChartTime(earliest->time));
    const qint64 last = static_cast<qint64>(ChartTime(latest->time));
    // A fiftieth of the span or a second, whichever is larger: a ten-minute span of 600000 ms gets
    // 12000 ms on each side, one sample gets 1000.
    const qint64 padding = std::max(kLeastTimePaddingMs, (last - first) / 50);
    time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(first - padding),
                         QDateTime::fromMSecsSinceEpoch(last + padding));
    DrawChangeLabels(region, top_ms);

    statistics_->setText(LatencyStatisticsText(statistics) + QString::fromUtf8("\n当前状态 ") +
                         StateLabelText(region.CurrentState()));
    export_button_->setEnabled(true);
}

void HistoryWindow::DrawChangeLabels(const RegionHistory& region, double top_ms) {
    // The labels are children of the chart but are rebuilt on every redraw, so the old ones are
    // deleted here rather than left to pile up.
    for (QGraphicsSimpleTextItem* label : change_labels_) {
        delete label;
    }
    change_labels_.clear();
    // Changes older than the oldest sample kept are off the chart.
    const auto oldest = region.Samples().front().time;
    QList<QPointF> marks;
    for (const StateChange& change : region.StateChanges()) {
        // The marks are the advertised states; answering shows in the samples.
        if (change.kind != StateChange::Kind::kState || change.time < oldest) {
            continue;
        }
        // Every mark sits at the same height: on a 120 ms axis, 0.9 of the top gives 108.
        marks.append({ChartTime(change.time), top_ms * kChangeMarkHeight});
        auto* label = new QGraphicsSimpleTextItem(StateLabelText(change.to), chart_);
        label->setBrush(kChangeColour.darker(130));
        label->setZValue(10);
        change_labels_.push_back(label);
    }
    change_series_->replace(marks);
    // Placed now as well, since the plot area may not change after a redraw and a new label would
    // otherwise stay at the chart's origin.
    PlaceChangeLabels();
}

void HistoryWindow::PlaceChangeLabels() {
    // Label i belongs to point i of change_series_, both filled in one loop, so the two must stay
    // in step.
    for (size_t i = 0; i < change_labels_.size(); ++i) {
        const QPointF mark =
            chart_->mapToPosition(change_series_->at(static_cast<int>(i)), change_series_);
        const QRectF bounds = change_labels_[i]->boundingRect();
        // Centred on the mark and raised by its own height plus 6 pixels, so the text sits just
        // above the triangle.
        change_labels_[i]->setPos(mark.x() - bounds.width() / 2, mark.y() - bounds.height() - 6);
    }
}

QStringList HistoryWindow::ChangeLabels() const {
    QStringList labels;
    for (const QGraphicsSimpleTextItem* label : change_labels_) {
        labels << label->text();
    }
    return labels;
}

QString HistoryWindow::StatisticsText() const {
    return statistics_->text();
}

void HistoryWindow::ExportCsv() {
    const std::optional<RegionHistory> region = history_.Region(row_);
    if (!region) {
        return;
    }
    // The documents folder where it exists, else the home folder: never the
    // working folder the program happened to start in.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    const QString path = QFileDialog::getSaveFileName(
        this, QString::fromUtf8("导出 CSV"), QDir(folder).filePath(SuggestedFileName(region_name_)),
        QString::fromUtf8("CSV 文件 (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    // The region is read afresh, so the file holds samples added since the last redraw; a failure
    // shows the native path and the reason WriteSamplesCsv gave.
    if (const Result<void> written = WriteSamplesCsv(path, region->Samples()); !written.Ok()) {
        QMessageBox::warning(
            this, QString::fromUtf8("导出 CSV"),
            QString::fromUtf8("无法写入 %1：%2\n请选择另一个文件夹或文件名后重试。")
                .arg(QDir::toNativeSeparators(path), QString::fromStdString(written.Reason())));
    }
}

}  // namespace quillark
