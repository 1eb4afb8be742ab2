#pragma once

#include <QTimer>
#include <memory>
#include <string>

#include "diag/scope.h"
#include "infra/widgets/dialog_kit.h"

class QCheckBox;
class QComboBox;
class QCPAxis;
class QCPGraph;
class QCPItemStraightLine;
class QCustomPlot;
class QLabel;
class QMouseEvent;
namespace Ui {
class ScopeDialogForm;
}

// "Scope": position, following error, commanded position, velocity and
// the status bytes of the axes, live, triggered, and as step-test runs
// overlaid to compare tunings. Modeless. Timer 1 samples at the chosen
// period; the plot is drawn by a frame timer, at most 60 times a second.
class ScopeDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit ScopeDialog(QWidget* parent = nullptr, std::string program_version = "");
    ~ScopeDialog() override;

    void OnTimer() override;
    // Draws what changed since the last frame.
    void OnFrame();
    void OnTracesChanged();
    void OnPeriod();
    void OnWindow();
    void OnPause();
    void OnAutoscale();
    void OnTriggerChanged();
    void OnArm();
    void OnStepRun();
    void OnStepStop();
    void OnRemoveRun();
    void OnExportRun();
    void OnOverlayToggled(int row, bool on);
    void OnRemoveOverlay();
    void OnExportCsv();
    void OnLoadCsv();
    void OnExportPng();
    // Shows a fixed span of time (seconds) as a drag or zoom would.
    void ViewSpan(double from_s, double to_s);
    // Places cursor 1 (or 2) at a time of the plot, in seconds.
    void PlaceCursor(int cursor, double t_s);

    ScopeSession& Session() { return session_; }
    QCustomPlot* Plot() const { return plot_; }
    int RedrawCount() const { return redraws_; }

private:
    struct TraceRow {
        QCheckBox* used;
        QComboBox* axis;
        QComboBox* quantity;
        QCheckBox* show;
        QCheckBox* own_axis;
        QLabel* colour;
    };

    void BuildTraceRows();
    void BuildPlot();
    void ConnectControls();
    void ShowSampling();
    void ShowRuns();
    void ShowOverlayList();
    void Redraw();
    void FitView(bool overlays_lead);
    QCPGraph* AddTraceGraph(int row, const std::string& name);
    static void SetGraphPoints(QCPGraph* graph, const PlotPoints& points);
    void DrawLive(int64_t zero_ms, double from_s, double to_s);
    void DrawCapture(const ScopeCapture& capture);
    // The trace of the session a row of the form is, or -1 when unused.
    int SessionTraceOfRow(int row) const;
    void DrawOverlays();
    QCPAxis* AxisOfTrace(int trace);
    void UpdateCursors();
    void OnPlotClick(QMouseEvent* event);
    void SaveCapture(const ScopeCapture& capture, const std::string& name);
    bool ReadTriggerFields(TriggerSettings& settings);

    std::unique_ptr<Ui::ScopeDialogForm> ui_;
    ScopeSession session_;
    QCustomPlot* plot_ = nullptr;
    QTimer frame_timer_;
    TraceRow rows_[kMaxScopeTraces] = {};
    std::vector<QCPGraph*> trace_graphs_;
    std::vector<QCPGraph*> overlay_graphs_;
    std::vector<bool> run_overlaid_;
    QCPItemStraightLine* cursors_[2] = {};
    double cursor_t_[2] = {0, 0};
    bool dirty_ = true;
    bool overlays_dirty_ = true;
    bool follow_ = true;  // the time axis follows the newest sample
    int units_seen_ = 0;  // the units the buffer holds
    int redraws_ = 0;
    std::string last_period_text_;
    std::string last_window_text_;
    std::string last_level_text_;
    std::string last_pre_text_;
    std::string last_step_text_;
    std::string last_velocity_text_;
    std::string last_repeats_text_;
};
