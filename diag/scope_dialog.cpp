/*
 * Runs the scope window: one timer samples the chosen traces through session_, another redraws the
 * plot. Control handlers check what was typed, hand it to the session and usually set dirty_ or
 * overlays_dirty_; OnFrame then draws once for however many changes came in since the last frame.
 * While follow_ is set, each redraw fits the view to the data; turning the wheel, for example,
 * clears it. Ticked rows are packed into session traces in row order, so row numbers and trace
 * numbers differ, and the drawing code must count ticked rows just as OnTracesChanged does.
 */
#include "diag/scope_dialog.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "controller/board_connection.h"
#include "diag/scope_csv.h"
#include "infra/clock.h"
#include "infra/prompts.h"
#include "params/typed_value.h"
#include "params/units.h"
#include "ui_scopedialog.h"

namespace {

constexpr int kFrameMs = 16;        // the plot is drawn at most this often
// Each slice yields at most four points, so a trace costs no more than 4000 points to draw, and
// one with up to 4000 samples in view is drawn unreduced.
constexpr int kPlotBuckets = 1000;  // slices of the time span a trace is drawn in
constexpr const char* kCaption = "Scope";

// Indexed by row and not by session trace, so a trace keeps its colour when rows above it are
// ticked or cleared.
const QColor kTraceColours[kMaxScopeTraces] = {
    QColor(31, 119, 180),  QColor(214, 39, 40), QColor(44, 160, 44),   QColor(255, 127, 14),
    QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(23, 190, 207),
};
const QColor kOverlayColours[] = {QColor(90, 90, 90), QColor(188, 189, 34), QColor(0, 0, 128),
                                  QColor(128, 0, 0)};

// The run table's columns.
enum RunColumn {
    // The order is shared with kRunColumnTitles and with the cells array in ShowRuns, both filled
    // by position: a column added here needs an entry at the same place in each.
    kColRun,
    kColAxis,
    kColStep,
    kColVelocity,
    kColRise,
    kColOvershoot,
    kColSettling,
    kColInPosition,
    kColPeakError,
    kColRmsError,
    kColFinalError,
    kColP,
    kColD,
    kColI,
    kColILimit,
    kColAxisVelocity,
    kColAcceleration,
    kColJerk,
    kColOverlay,
    kRunColumnCount
};
constexpr const char* kRunColumnTitles[kRunColumnCount] = {
    "Run",
    "Axis",
    "Step",
    "Vel (%)",
    "Rise (ms)",
    "Overshoot (%)",
    "Settling (ms)",
    "In position (ms)",
    "Peak FE",
    "RMS FE",
    "Final error",
    "P",
    "D",
    "I",
    "I Limit",
    "Velocity",
    "Acceleration",
    "Jerk",
    "Overlay",
};

QString Number(double value, int decimals) { return QString::number(value, 'f', decimals); }
// A figure without a value shows as a dash, so that it cannot be read as a measured zero.
QString Optional(const std::optional<double>& value) {
    return value ? Number(*value, 1) : QStringLiteral("—");
}

// The decimals a length shows with in the current units.
int LengthDecimals() {
    return g_units == DisplayUnits::AsStored ? 0 : g_units == DisplayUnits::Inch ? 5 : 4;
}

std::string FieldText(const QLineEdit* field) { return FromQt(field->text()); }

FileChoice FileChoiceOf(const void* owner, const char* title, const char* filter,
                        const char* pattern, const char* name) {
    FileChoice choice;
    choice.owner = owner;
    choice.title = title;
    choice.filter_name = filter;
    choice.pattern = pattern;
    choice.initial_name = name;
    return choice;
}

}  // namespace

// The order matters: the rows and the plot exist before signals are connected, the fields get
// their starting texts, and then the handlers run to bring the session into line with the
// controls. The timers start last, once everything their handlers use is in place.
ScopeDialog::ScopeDialog(QWidget* parent, std::string program_version)
    : TimedDialog(parent), ui_(new Ui::ScopeDialogForm) {
    ui_->setupUi(this);
    setModal(false);
    session_.SetProgramVersion(std::move(program_version));
    units_seen_ = static_cast<int>(g_units);
    BuildTraceRows();
    BuildPlot();
    ui_->tableRuns->setColumnCount(kRunColumnCount);
    QStringList titles;
    for (const char* title : kRunColumnTitles) titles << QString::fromUtf8(title);
    ui_->tableRuns->setHorizontalHeaderLabels(titles);
    ui_->tableRuns->verticalHeader()->setVisible(false);

    last_period_text_ = std::to_string(session_.PeriodMs());
    last_window_text_ = std::to_string(session_.WindowMs() / 1000);
    // The last_ strings hold the last accepted input, which a refused edit falls back to. The
    // level and pre-trigger texts must parse as numbers, since ReadTriggerFields uses the parsed
    // result without testing it.
    last_level_text_ = "0";
    last_pre_text_ = "10";
    last_step_text_ = g_units == DisplayUnits::AsStored ? "1000" : "1";
    last_velocity_text_ = "100";
    last_repeats_text_ = "1";
    ui_->editPeriod->setText(ToQt(last_period_text_));
    ui_->editWindow->setText(ToQt(last_window_text_));
    ui_->editLevel->setText(ToQt(last_level_text_));
    ui_->editPreTrigger->setText(ToQt(last_pre_text_));
    ui_->editStepSize->setText(ToQt(last_step_text_));
    ui_->editStepVelocity->setText(ToQt(last_velocity_text_));
    ui_->editStepRepeats->setText(ToQt(last_repeats_text_));
    // Done before ConnectControls, so that the index change does not yet call OnTracesChanged.
    ui_->comboQuantity2->setCurrentIndex(1);
    NameFieldsAfterLabels(this);
    ConnectControls();
    OnTracesChanged();
    OnTriggerChanged();
    // However the dialog is finished, sampling and drawing end and a step test in progress is
    // halted, so nothing keeps running behind a closed window.
    connect(this, &QDialog::finished, this, [this] {
        KillTimer();
        frame_timer_.stop();
        session_.Steps().Halt();
    });
    connect(&frame_timer_, &QTimer::timeout, this, &ScopeDialog::OnFrame);
    frame_timer_.start(kFrameMs);
    StartTimer(session_.PeriodMs());
}

ScopeDialog::~ScopeDialog() = default;

void ScopeDialog::BuildTraceRows() {
    QCheckBox* used[] = {ui_->checkTrace1, ui_->checkTrace2, ui_->checkTrace3, ui_->checkTrace4,
                         ui_->checkTrace5, ui_->checkTrace6, ui_->checkTrace7, ui_->checkTrace8};
    QComboBox* axis[] = {ui_->comboAxis1, ui_->comboAxis2, ui_->comboAxis3, ui_->comboAxis4,
                         ui_->comboAxis5, ui_->comboAxis6, ui_->comboAxis7, ui_->comboAxis8};
    QComboBox* quantity[] = {ui_->comboQuantity1, ui_->comboQuantity2, ui_->comboQuantity3,
                             ui_->comboQuantity4, ui_->comboQuantity5, ui_->comboQuantity6,
                             ui_->comboQuantity7, ui_->comboQuantity8};
    QCheckBox* show[] = {ui_->checkShow1, ui_->checkShow2, ui_->checkShow3, ui_->checkShow4,
                         ui_->checkShow5, ui_->checkShow6, ui_->checkShow7, ui_->checkShow8};
    QCheckBox* own[] = {ui_->checkOwnAxis1, ui_->checkOwnAxis2, ui_->checkOwnAxis3,
                        ui_->checkOwnAxis4, ui_->checkOwnAxis5, ui_->checkOwnAxis6,
                        ui_->checkOwnAxis7, ui_->checkOwnAxis8};
    QLabel* colour[] = {ui_->labelColour1, ui_->labelColour2, ui_->labelColour3, ui_->labelColour4,
                        ui_->labelColour5, ui_->labelColour6, ui_->labelColour7, ui_->labelColour8};
    for (int i = 0; i < kMaxScopeTraces; ++i) {
        // The braces fill TraceRow by position, so their order must match its fields. The arrays
        // above have eight widgets each; more traces need more entries in all six.
        rows_[i] = {used[i], axis[i], quantity[i], show[i], own[i], colour[i]};
        colour[i]->setAutoFillBackground(true);
        colour[i]->setStyleSheet(
            QStringLiteral("background-color: %1").arg(kTraceColours[i].name()));
    }
}

void ScopeDialog::BuildPlot() {
    plot_ = new QCustomPlot(ui_->plotArea);
    plot_->setObjectName(QStringLiteral("plot"));
    auto* layout = new QVBoxLayout(ui_->plotArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    plot_->xAxis->setLabel(QStringLiteral("Time (s)"));
    plot_->setNoAntialiasingOnDrag(true);
    plot_->legend->setVisible(true);
    plot_->legend->setFont(QFont(font().family(), 8));
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    for (int c = 0; c < 2; ++c) {
        // The plot takes ownership of items constructed on it, so they are not deleted here. They
        // are made once and afterwards only moved, shown or hidden.
        cursors_[c] = new QCPItemStraightLine(plot_);
        cursors_[c]->setPen(QPen(Qt::black, 1, c == 0 ? Qt::DashLine : Qt::DotLine));
        cursors_[c]->setVisible(false);
    }
    // A drag or a wheel turn takes the time axis off the newest sample.
    connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
        // With the cursors on, a press places one of them and leaves follow_ as it is, so
        // measuring does not stop the view from following.
        if (ui_->checkCursors->isChecked()) {
            OnPlotClick(event);
        } else {
            follow_ = false;
        }
    });
    connect(plot_, &QCustomPlot::mouseWheel, this, [this] { follow_ = false; });
}

void ScopeDialog::ConnectControls() {
    for (const TraceRow& row : rows_) {
        connect(row.used, &QCheckBox::toggled, this, &ScopeDialog::OnTracesChanged);
        connect(row.axis, &QComboBox::currentIndexChanged, this, &ScopeDialog::OnTracesChanged);
        connect(row.quantity, &QComboBox::currentIndexChanged, this, &ScopeDialog::OnTracesChanged);
        // Showing a trace or giving it its own axis changes only the drawing. The three controls
        // above change what is sampled, so they go through OnTracesChanged instead.
        connect(row.show, &QCheckBox::toggled, this, [this] { dirty_ = true; });
        connect(row.own_axis, &QCheckBox::toggled, this, [this] { dirty_ = true; });
    }
    // editingFinished comes on Return or when the field loses focus, so a half-typed number is
    // neither applied nor replaced while the user is still typing.
    connect(ui_->editPeriod, &QLineEdit::editingFinished, this, &ScopeDialog::OnPeriod);
    connect(ui_->editWindow, &QLineEdit::editingFinished, this, &ScopeDialog::OnWindow);
    connect(ui_->buttonPause, &QPushButton::clicked, this, &ScopeDialog::OnPause);
    connect(ui_->buttonAutoscale, &QPushButton::clicked, this, &ScopeDialog::OnAutoscale);
    connect(ui_->comboTrigger, &QComboBox::currentIndexChanged, this,
            &ScopeDialog::OnTriggerChanged);
    connect(ui_->comboTriggerAxis, &QComboBox::currentIndexChanged, this,
            &ScopeDialog::OnTriggerChanged);
    connect(ui_->comboTriggerTrace, &QComboBox::currentIndexChanged, this,
            &ScopeDialog::OnTriggerChanged);
    connect(ui_->editLevel, &QLineEdit::editingFinished, this, &ScopeDialog::OnTriggerChanged);
    connect(ui_->editPreTrigger, &QLineEdit::editingFinished, this, &ScopeDialog::OnTriggerChanged);
    connect(ui_->radioSingle, &QRadioButton::toggled, this, &ScopeDialog::OnTriggerChanged);
    connect(ui_->buttonArm, &QPushButton::clicked, this, &ScopeDialog::OnArm);
    connect(ui_->checkCursors, &QCheckBox::toggled, this, [this] { UpdateCursors(); });
    connect(ui_->buttonStepRun, &QPushButton::clicked, this, &ScopeDialog::OnStepRun);
    connect(ui_->buttonStepStop, &QPushButton::clicked, this, &ScopeDialog::OnStepStop);
    connect(ui_->buttonRemoveRun, &QPushButton::clicked, this, &ScopeDialog::OnRemoveRun);
    connect(ui_->buttonExportRun, &QPushButton::clicked, this, &ScopeDialog::OnExportRun);
    connect(ui_->buttonRemoveOverlay, &QPushButton::clicked, this, &ScopeDialog::OnRemoveOverlay);
    connect(ui_->buttonExportCsv, &QPushButton::clicked, this, &ScopeDialog::OnExportCsv);
    connect(ui_->buttonLoadCsv, &QPushButton::clicked, this, &ScopeDialog::OnLoadCsv);
    connect(ui_->buttonExportPng, &QPushButton::clicked, this, &ScopeDialog::OnExportPng);
    connect(ui_->buttonExit, &QPushButton::clicked, this, &QDialog::close);
    // This signal comes for any changed item, including those the program sets itself; ShowRuns
    // blocks it while it fills the table.
    connect(ui_->tableRuns, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == kColOverlay) {
            OnOverlayToggled(item->row(), item->checkState() == Qt::Checked);
        }
    });
}

void ScopeDialog::OnTracesChanged() {
    std::vector<TraceChoice> traces;
    for (const TraceRow& row : rows_) {
        if (!row.used->isChecked()) continue;
        // The combo indexes are used directly as the axis number and as the place in
        // kScopeQuantities, so the entries in the form must keep those orders.
        traces.push_back(
            {row.axis->currentIndex(), kScopeQuantities[row.quantity->currentIndex()].quantity});
    }
    session_.SetTraces(traces);
    // Ticking a row renumbers the traces after it, so the trigger's trace must be worked out
    // again. With rows 0 and 3 ticked, row 3 is trace 1; ticking row 1 makes it trace 2.
    OnTriggerChanged();
    dirty_ = true;
    ShowSampling();
}

void ScopeDialog::OnPeriod() {
    const std::optional<int32_t> period = TypedInt32(FieldText(ui_->editPeriod));
    // The session has the last word on the range. Only a period it accepts restarts the timer and
    // becomes the new fallback text; otherwise the field returns to the previous one.
    if (period && session_.SetPeriodMs(*period)) {
        last_period_text_ = std::to_string(*period);
        StartTimer(*period);
        dirty_ = true;
    }
    ui_->editPeriod->setText(ToQt(last_period_text_));
    ShowSampling();
}

void ScopeDialog::OnWindow() {
    const std::optional<float> seconds = ParseTypedNumber(FieldText(ui_->editWindow));
    // Rounding undoes the error of the float: 0.29 is held as slightly less, giving 289.99999 ms,
    // which a plain cast would cut to 289 instead of 290.
    const double ms = seconds ? std::round(static_cast<double>(*seconds) * 1000.0) : 0;
    if (seconds && ms <= static_cast<double>(kScopeMaxWindowMs) &&
        session_.SetWindowMs(static_cast<int64_t>(ms))) {
        last_window_text_ = FieldText(ui_->editWindow);
        follow_ = true;
        dirty_ = true;
    }
    ui_->editWindow->setText(ToQt(last_window_text_));
}

void ScopeDialog::OnPause() {
    session_.SetPaused(!session_.Paused());
    ui_->buttonPause->setText(session_.Paused() ? QStringLiteral("Resume")
                                                : QStringLiteral("Pause"));
    // Resuming returns the view to the incoming data, even if it was moved while paused.
    if (!session_.Paused()) follow_ = true;
}

void ScopeDialog::OnAutoscale() {
    follow_ = true;
    Redraw();
}

// Handles the two fields separately: a good one replaces its fallback text, a bad one is put back
// to it. The settings are therefore filled with usable numbers even when the result is false,
// which is why OnTriggerChanged can apply them without looking at the result.
bool ScopeDialog::ReadTriggerFields(TriggerSettings& settings) {
    bool good = true;
    const std::optional<float> level = ParseTypedNumber(FieldText(ui_->editLevel));
    if (level) {
        last_level_text_ = FieldText(ui_->editLevel);
        settings.level = *level;
    } else {
        good = false;
    }
    const std::optional<float> pre = ParseTypedNumber(FieldText(ui_->editPreTrigger));
    if (pre && *pre >= 0 && *pre <= 100) {
        last_pre_text_ = FieldText(ui_->editPreTrigger);
    } else {
        good = false;
    }
    ui_->editLevel->setText(ToQt(last_level_text_));
    ui_->editPreTrigger->setText(ToQt(last_pre_text_));
    // Both strings only ever hold text that has parsed before, so these results have a value. A
    // pre-trigger of 10 percent becomes a share of 0.1.
    settings.level = *ParseTypedNumber(last_level_text_);
    settings.pre_share = *ParseTypedNumber(last_pre_text_) / 100.0;
    return good;
}

void ScopeDialog::OnTriggerChanged() {
    TriggerSettings settings;
    // The combo index is cast straight to the enum, so the form's entries must stand in the order
    // of TriggerMode.
    settings.mode = static_cast<TriggerMode>(ui_->comboTrigger->currentIndex());
    settings.axis = ui_->comboTriggerAxis->currentIndex();
    settings.trace = SessionTraceOfRow(ui_->comboTriggerTrace->currentIndex());
    settings.single = ui_->radioSingle->isChecked();
    ReadTriggerFields(settings);
    session_.SetTrigger(settings);
    dirty_ = true;
    ShowSampling();
}

// Gives the number OnTracesChanged assigned to a row by counting the ticked rows before it: with
// rows 0, 2 and 3 ticked, row 3 is trace 2. A row that is out of range or not ticked gives -1.
int ScopeDialog::SessionTraceOfRow(int row) const {
    if (row < 0 || row >= kMaxScopeTraces || !rows_[row].used->isChecked()) return -1;
    int trace = 0;
    for (int i = 0; i < row; ++i) {
        if (rows_[i].used->isChecked()) ++trace;
    }
    return trace;
}

void ScopeDialog::OnArm() {
    session_.ArmTrigger();
    ShowSampling();
}

void ScopeDialog::OnTimer() {
    // Units can change elsewhere while this modeless window is open, so each tick compares them
    // with the ones last seen, before a new sample is taken in the new units.
    if (units_seen_ != static_cast<int>(g_units)) {
        units_seen_ = static_cast<int>(g_units);
        OnTracesChanged();  // the buffer holds the old units
    }
    // A change in the number of runs across the tick is the sign that the table needs refilling;
    // otherwise it is left alone, as rebuilding it on every sample would be wasteful.
    const size_t runs = session_.Steps().Runs().size();
    session_.OnTimer(static_cast<int64_t>(TickCount64()));
    if (session_.Steps().Runs().size() != runs) ShowRuns();
    ShowSampling();
    dirty_ = true;
}

void ScopeDialog::OnFrame() {
    // Sampling may tick faster than the frame timer. The flags gather those changes, so several
    // samples within 16 ms cost one redraw, and an idle frame costs nothing.
    if (!dirty_ && !overlays_dirty_) return;
    Redraw();
}

void ScopeDialog::ShowSampling() {
    // This runs on every sample tick, hence the helpers that touch a text only when it differs.
    SetTextIfChanged(ui_->editCalls, std::to_string(session_.CallsPerSample()));
    SetTextIfChanged(ui_->labelWarning, session_.PeriodWarning());
    const char* state = "Free running";
    switch (session_.Trigger().State()) {
        case TriggerState::Free: state = "Free running"; break;
        case TriggerState::Armed: state = "Armed"; break;
        case TriggerState::Filling: state = "Triggered"; break;
        case TriggerState::Stopped: state = "Captured"; break;
    }
    SetTextIfChanged(ui_->labelTriggerState, state);
    ui_->buttonStepStop->setEnabled(session_.Steps().Running());
    ui_->buttonStepRun->setEnabled(!session_.Steps().Running());
}

// Takes a row index, despite the parameter's name, and returns the shared left axis or the row's
// own axis on the right. Redraw hides the own axes first, and this method shows again those that
// are still in use.
QCPAxis* ScopeDialog::AxisOfTrace(int trace) {
    if (!rows_[trace].own_axis->isChecked()) return plot_->yAxis;
    QCPAxisRect* rect = plot_->axisRect();
    // Own axes are added on the right as they are needed, in trace order.
    int own_index = 0;
    for (int i = 0; i < trace; ++i) {
        if (rows_[i].used->isChecked() && rows_[i].own_axis->isChecked()) ++own_index;
    }
    while (rect->axisCount(QCPAxis::atRight) <= own_index + 1) rect->addAxis(QCPAxis::atRight);
    // Right axis 0 is the plot's built-in second y axis and is left unused, hence the + 1: the
    // first row with its own axis gets right axis 1, the second gets 2. Axes are added when
    // missing and later reused.
    QCPAxis* axis = rect->axis(QCPAxis::atRight, own_index + 1);
    axis->setVisible(true);
    const int session_trace = SessionTraceOfRow(trace);
    if (session_trace >= 0) {
        axis->setLabel(ToQt(session_.TraceNames()[static_cast<size_t>(session_trace)]));
        axis->setLabelColor(kTraceColours[trace]);
    }
    return axis;
}

void ScopeDialog::Redraw() {
    dirty_ = false;
    ++redraws_;
    // removeGraph deletes the graph, so the stored pointers are dead until the list is cleared on
    // the next line.
    for (QCPGraph* graph : trace_graphs_) plot_->removeGraph(graph);
    trace_graphs_.clear();
    QCPAxisRect* rect = plot_->axisRect();
    for (int i = 1; i < rect->axisCount(QCPAxis::atRight); ++i) {
        rect->axis(QCPAxis::atRight, i)->setVisible(false);
    }
    const ScopeTrigger& trigger = session_.Trigger();
    // There are three sources: a capture still filling is read from the live buffer, a finished
    // one comes from LastCapture, and otherwise the running window is shown. An armed trigger with
    // no capture yet also takes the last path.
    const bool triggered = trigger.Settings().mode != TriggerMode::Free;
    const std::optional<ScopeCapture>& capture = session_.LastCapture();
    if (triggered && trigger.State() == TriggerState::Filling) {
        // The capture as it fills, around its trigger.
        const CaptureSpan& span = trigger.Span();
        // Times are relative to the trigger: a span from 9800 to 11800 ms with its trigger at
        // 10000 ms is drawn from -0.2 to 1.8 s.
        DrawLive(span.trigger_ms, static_cast<double>(span.from_ms - span.trigger_ms) / 1000.0,
                 static_cast<double>(span.to_ms - span.trigger_ms) / 1000.0);
    } else if (triggered && capture && !capture->times_s.empty()) {
        DrawCapture(*capture);
    } else {
        // The newest sample is time zero here, so a window of 5000 ms runs from -5 to 0 s.
        DrawLive(session_.LastSampleMs(), -static_cast<double>(session_.WindowMs()) / 1000.0, 0);
    }
    if (overlays_dirty_) DrawOverlays();
    // Fitting must come after the graphs are in place, because it takes the ranges from their
    // data. The cursor readout further down likewise reads the new trace graphs.
    if (follow_) FitView(!triggered);
    plot_->yAxis->setLabel(session_.Traces().empty()
                               ? QString()
                               : ToQt(QuantityUnitText(session_.Traces().front().quantity)));
    UpdateCursors();
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

// While the view follows: the runs and files overlaid, when there are any
// and nothing is triggered, else the time span already set; every value
// axis fitted to what it shows.
void ScopeDialog::FitView(bool overlays_lead) {
    if (overlays_lead && !overlay_graphs_.empty()) {
        // The first graph with data starts the span and later ones widen it. Starting from a
        // default range instead would pull 0 into the view.
        bool found = false;
        QCPRange span;
        for (QCPGraph* graph : overlay_graphs_) {
            bool ok = false;
            const QCPRange keys = graph->getKeyRange(ok);
            if (!ok) continue;
            span =
                found ? QCPRange(std::min(span.lower, keys.lower), std::max(span.upper, keys.upper))
                      : keys;
            found = true;
        }
        if (found) plot_->xAxis->setRange(span);
    }
    QCPAxisRect* rect = plot_->axisRect();
    for (QCPAxis* axis : rect->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
        // rescale(true) counts visible graphs only, so a hidden trace does not stretch the scale.
        // Right axes not in use are invisible and skipped.
        if (axis->visible() || axis == plot_->yAxis) axis->rescale(true);
    }
}

QCPGraph* ScopeDialog::AddTraceGraph(int row, const std::string& name) {
    QCPGraph* graph = plot_->addGraph(plot_->xAxis, AxisOfTrace(row));
    graph->setPen(QPen(kTraceColours[row], 1.5));
    graph->setName(ToQt(name));
    // A hidden trace still gets its graph, so the counting of rows and traces is the same whether
    // it is shown or not.
    graph->setVisible(rows_[row].show->isChecked());
    trace_graphs_.push_back(graph);
    return graph;
}

void ScopeDialog::SetGraphPoints(QCPGraph* graph, const PlotPoints& points) {
    // The final true tells the plot that the times are already ascending, so it does not sort
    // them. The points passed in must keep to that, as the decimation does by adding them in time
    // order.
    graph->setData(QVector<double>(points.x.begin(), points.x.end()),
                   QVector<double>(points.y.begin(), points.y.end()), true);
}

void ScopeDialog::DrawLive(int64_t zero_ms, double from_s, double to_s) {
    // When following, the given span sets the axis. Otherwise the user's view sets the span, so
    // zooming in spreads the same number of slices over less time and brings out more detail.
    if (follow_) {
        plot_->xAxis->setRange(from_s, to_s);
    } else {
        from_s = plot_->xAxis->range().lower;
        to_s = plot_->xAxis->range().upper;
    }
    // Widening to whole milliseconds keeps the samples at the edges: a view from -1.2345 s starts
    // at -1235 ms, and one ending at 0.0004 s ends at 1 ms.
    const auto from_ms = zero_ms + static_cast<int64_t>(std::floor(from_s * 1000));
    const auto to_ms = zero_ms + static_cast<int64_t>(std::ceil(to_s * 1000));
    const std::vector<std::string> names = session_.TraceNames();
    PlotPoints points;
    int trace = 0;
    for (int row = 0; row < kMaxScopeTraces; ++row) {
        if (!rows_[row].used->isChecked()) continue;
        const auto index = static_cast<size_t>(trace);
        QCPGraph* graph = AddTraceGraph(row, names[index]);
        // A byte has no meaningful values between two samples, so each one is held until the next
        // instead of being joined by a slope.
        if (QuantityInfo(session_.Traces()[index].quantity).is_byte) {
            graph->setLineStyle(QCPGraph::lsStepLeft);
        }
        DecimateForPlot(session_.Buffer(), trace, from_ms, to_ms, zero_ms, kPlotBuckets, points);
        SetGraphPoints(graph, points);
        ++trace;
    }
}

void ScopeDialog::DrawCapture(const ScopeCapture& capture) {
    // front() and back() need at least one sample, which Redraw checks before it calls this.
    if (follow_) plot_->xAxis->setRange(capture.times_s.front(), capture.times_s.back());
    const QCPRange view = plot_->xAxis->range();
    PlotPoints points;
    int trace = 0;
    for (int row = 0; row < kMaxScopeTraces; ++row) {
        if (!rows_[row].used->isChecked()) continue;
        const auto index = static_cast<size_t>(trace++);
        // The capture keeps the traces it was taken with, so more rows may be ticked now than it
        // holds; the extra ones get no graph.
        if (index >= capture.values.size()) break;
        QCPGraph* graph = AddTraceGraph(row, capture.names[index]);
        DecimateCaptureForPlot(capture, index, view.lower, view.upper, kPlotBuckets, points);
        SetGraphPoints(graph, points);
    }
}

// Rebuilds the graphs of the ticked runs, then of the loaded files. Unlike the live traces these
// are drawn with all their samples, which is why it happens only when overlays_dirty_ is set and
// not on every redraw.
void ScopeDialog::DrawOverlays() {
    overlays_dirty_ = false;
    for (QCPGraph* graph : overlay_graphs_) plot_->removeGraph(graph);
    overlay_graphs_.clear();
    std::vector<ScopeCapture> shown;
    for (size_t run = 0; run < run_overlaid_.size(); ++run) {
        if (run_overlaid_[run]) shown.push_back(session_.RunCapture(run));
    }
    for (const ScopeCapture& loaded : session_.Overlays()) shown.push_back(loaded);
    size_t colour = 0;
    for (const ScopeCapture& capture : shown) {
        // The colours repeat when they run out: with four of them, the fifth capture looks like
        // the first. Within a capture the first trace is dashed and the others are dotted.
        const QColor pen_colour = kOverlayColours[colour++ % std::size(kOverlayColours)];
        for (size_t t = 0; t < capture.values.size(); ++t) {
            QCPGraph* graph = plot_->addGraph(plot_->xAxis, plot_->yAxis);
            graph->setPen(QPen(pen_colour, 1, t == 0 ? Qt::DashLine : Qt::DotLine));
            graph->setName(ToQt(capture.title + ": " + capture.names[t]));
            const std::vector<float>& values = capture.values[t];
            graph->setData(QVector<double>(capture.times_s.begin(), capture.times_s.end()),
                           QVector<double>(values.begin(), values.end()), true);
            overlay_graphs_.push_back(graph);
        }
    }
}

void ScopeDialog::OnPlotClick(QMouseEvent* event) {
    // The right button places the second cursor, any other button the first.
    const int cursor = event->button() == Qt::RightButton ? 1 : 0;
    PlaceCursor(cursor, plot_->xAxis->pixelToCoord(event->position().x()));
}

void ScopeDialog::ViewSpan(double from_s, double to_s) {
    // Without this the next redraw would put the followed span back in place of the one asked for.
    follow_ = false;
    plot_->xAxis->setRange(from_s, to_s);
    dirty_ = true;
}

void ScopeDialog::PlaceCursor(int cursor, double t_s) {
    // The mask keeps the index within the two cursors, whatever number is passed.
    cursor_t_[cursor & 1] = t_s;
    UpdateCursors();
    // Only the lines and readouts change, so a replot is enough and no samples are picked again.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ScopeDialog::UpdateCursors() {
    const bool on = ui_->checkCursors->isChecked();
    for (int c = 0; c < 2; ++c) {
        cursors_[c]->setVisible(on);
        // Two points at the same time and different heights make the endless line vertical. They
        // are set while hidden too, so the lines stand in the right place once shown.
        cursors_[c]->point1->setCoords(cursor_t_[c], 0);
        cursors_[c]->point2->setCoords(cursor_t_[c], 1);
    }
    if (!on) {
        SetTextIfChanged(ui_->editCursorDt, "");
        SetTextIfChanged(ui_->editCursorDv, "");
        return;
    }
    char dt[32];
    // Second cursor minus first, so the result is negative when the second stands to the left.
    std::snprintf(dt, sizeof dt, "%.4f", cursor_t_[1] - cursor_t_[0]);
    SetTextIfChanged(ui_->editCursorDt, dt);
    // The value difference of the first shown trace at the two cursors.
    for (QCPGraph* graph : trace_graphs_) {
        if (!graph->visible() || graph->data()->isEmpty()) continue;
        auto value_at = [graph](double t) {
            // Finds the first drawn point at or after the cursor, without interpolating: between
            // points at 0.10 and 0.12 s, a cursor at 0.11 s reads the later one. Past the end, the
            // last point counts.
            auto it = graph->data()->findBegin(t, false);
            return it == graph->data()->constEnd() ? (graph->data()->constEnd() - 1)->value
                                                   : it->value;
        };
        char dv[32];
        std::snprintf(dv, sizeof dv, "%.*f", LengthDecimals(),
                      value_at(cursor_t_[1]) - value_at(cursor_t_[0]));
        SetTextIfChanged(ui_->editCursorDv, dv);
        return;
    }
    SetTextIfChanged(ui_->editCursorDv, "");
}

void ScopeDialog::OnStepRun() {
    StepTestSettings settings;
    settings.axis = ui_->comboStepAxis->currentIndex();
    const std::optional<float> step = ParseTypedNumber(FieldText(ui_->editStepSize));
    const std::optional<int32_t> velocity =
        TypedVelocityPercent(FieldText(ui_->editStepVelocity), g_vel_scale);
    const std::optional<int32_t> repeats = TypedInt32(FieldText(ui_->editStepRepeats));
    const bool velocity_good = velocity && *velocity >= 1 && *velocity <= 100;
    const bool repeats_good = repeats && *repeats >= 1 && *repeats <= 100;
    // Each good field becomes its own fallback before the texts are put back, so one bad entry
    // does not cost the user the other two.
    if (step) last_step_text_ = FieldText(ui_->editStepSize);
    if (velocity_good) last_velocity_text_ = FieldText(ui_->editStepVelocity);
    if (repeats_good) last_repeats_text_ = FieldText(ui_->editStepRepeats);
    ui_->editStepSize->setText(ToQt(last_step_text_));
    ui_->editStepVelocity->setText(ToQt(last_velocity_text_));
    ui_->editStepRepeats->setText(ToQt(last_repeats_text_));
    // One refused field stops the whole test: the user sees the restored value first and has to
    // press Run again, so no move starts with a number that was not typed.
    if (!step || !velocity_good || !repeats_good) return;
    settings.step = *step;
    settings.velocity_percent = *velocity;
    settings.repeats = *repeats;
    const StepRefusal refusal =
        session_.StartStepTest(settings, static_cast<int64_t>(TickCount64()));
    if (refusal != StepRefusal::None) {
        AskUser(this, StepRefusalText(refusal), kCaption, PromptButtons::Ok, PromptIcon::Warning);
    }
    ShowSampling();
}

void ScopeDialog::OnStepStop() {
    session_.Steps().Halt();
    ShowSampling();
}

void ScopeDialog::ShowRuns() {
    const std::vector<StepRun>& runs = session_.Steps().Runs();
    // New runs start without an overlay. The flags must match the runs one to one, since
    // DrawOverlays uses their index to fetch the capture.
    run_overlaid_.resize(runs.size(), false);
    QTableWidget* table = ui_->tableRuns;
    // Setting the overlay items would otherwise report each one as changed, and refilling the
    // table would force the overlays to be rebuilt for nothing.
    const QSignalBlocker blocker(table);
    table->setRowCount(static_cast<int>(runs.size()));
    const int decimals = LengthDecimals();
    for (size_t r = 0; r < runs.size(); ++r) {
        const StepRun& run = runs[r];
        const StepFigures& f = run.figures;
        const QString cells[kRunColumnCount] = {
            QString::number(run.number),
            QString::fromLatin1(kAxisNames[run.axis]),
            Number(run.step, decimals),
            QString::number(run.velocity_percent),
            Optional(f.rise_ms),
            Number(f.overshoot_percent, 1),
            Optional(f.settling_ms),
            Optional(f.in_position_ms),
            Number(f.peak_error, decimals),
            Number(f.rms_error, decimals),
            Number(f.final_error, decimals),
            QString::number(run.gains.p),
            QString::number(run.gains.d),
            QString::number(run.gains.i),
            QString::number(run.gains.i_limit),
            QString::number(run.gains.velocity),
            QString::number(run.gains.acceleration),
            QString::number(run.gains.jerk),
            QString(),
        };
        for (int c = 0; c < kRunColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == kColOverlay) {
                // These flags leave out editing and selecting, so the cell acts purely as a check
                // box.
                item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
                item->setCheckState(run_overlaid_[r] ? Qt::Checked : Qt::Unchecked);
            }
            if (run.faulted && c == kColRun) item->setText(cells[c] + QStringLiteral(" (fault)"));
            // The table owns the item from here on and deletes the one it replaces.
            table->setItem(static_cast<int>(r), c, item);
        }
    }
    table->resizeColumnsToContents();
}

void ScopeDialog::OnOverlayToggled(int row, bool on) {
    if (row < 0 || static_cast<size_t>(row) >= run_overlaid_.size()) return;
    run_overlaid_[static_cast<size_t>(row)] = on;
    // Only the flag is set; the graphs are rebuilt by the next OnFrame, so several quick clicks
    // lead to one rebuild.
    overlays_dirty_ = true;
}

void ScopeDialog::OnRemoveRun() {
    const int row = ui_->tableRuns->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= session_.Steps().Runs().size()) return;
    session_.Steps().RemoveRun(static_cast<size_t>(row));
    // The flag must go from the same place as the run, before ShowRuns resizes the list. With
    // flags on, off, on, removing row 0 must leave off, on; resizing alone would drop the last one
    // and leave on, off.
    run_overlaid_.erase(run_overlaid_.begin() + row);
    overlays_dirty_ = true;
    ShowRuns();
}

void ScopeDialog::SaveCapture(const ScopeCapture& capture, const std::string& name) {
    const std::optional<std::string> path = ChooseSaveFile(
        FileChoiceOf(this, "Scope Capture to Save", "CSV Files (*.csv)", "*.csv", name.c_str()));
    // No path means that no file was chosen, which is not an error and gets no message.
    if (!path) return;
    if (!WriteScopeCsv(*path, capture)) {
        AskUser(this, "The file " + *path + " cannot be written.", kCaption, PromptButtons::Ok,
                PromptIcon::Warning);
    }
}

void ScopeDialog::OnExportRun() {
    const int row = ui_->tableRuns->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= session_.Steps().Runs().size()) return;
    const StepRun& run = session_.Steps().Runs()[static_cast<size_t>(row)];
    // The file name carries the run's own number, as in the Run column, and not its row, which
    // shifts when an earlier run is removed.
    SaveCapture(session_.RunCapture(static_cast<size_t>(row)),
                "step-run-" + std::to_string(run.number) + ".csv");
}

void ScopeDialog::OnExportCsv() { SaveCapture(session_.CurrentCapture(), "scope.csv"); }

void ScopeDialog::OnLoadCsv() {
    const std::optional<std::string> path = ChooseOpenFile(
        FileChoiceOf(this, "Scope Capture to Load", "CSV Files (*.csv)", "*.csv", ""));
    if (!path) return;
    CsvLoad load = ReadScopeCsv(*path);
    if (!load.capture) {
        AskUser(this, load.error, kCaption, PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    // The title names the capture in the overlay list and in the legend, so a file without one
    // goes by its path.
    if (load.capture->title.empty()) load.capture->title = *path;
    session_.Overlays().push_back(std::move(*load.capture));
    overlays_dirty_ = true;
    ShowOverlayList();
}

void ScopeDialog::ShowOverlayList() {
    // The list is rebuilt in the order of the overlays, because OnRemoveOverlay uses its index
    // directly as the place in that vector.
    ui_->comboOverlays->clear();
    for (const ScopeCapture& overlay : session_.Overlays()) {
        ui_->comboOverlays->addItem(ToQt(overlay.title));
    }
}

void ScopeDialog::OnRemoveOverlay() {
    const int index = ui_->comboOverlays->currentIndex();
    std::vector<ScopeCapture>& overlays = session_.Overlays();
    // The combo box gives -1 when it is empty, which ends here.
    if (index < 0 || static_cast<size_t>(index) >= overlays.size()) return;
    overlays.erase(overlays.begin() + index);
    overlays_dirty_ = true;
    ShowOverlayList();
}

void ScopeDialog::OnExportPng() {
    const std::optional<std::string> path = ChooseSaveFile(
        FileChoiceOf(this, "Scope Picture to Save", "PNG Files (*.png)", "*.png", "scope.png"));
    if (!path) return;
    // Changes still waiting for a frame are drawn first, so the picture matches the controls at
    // the moment of saving.
    Redraw();
    if (!plot_->savePng(ToQt(*path))) {
        AskUser(this, "The file " + *path + " cannot be written.", kCaption, PromptButtons::Ok,
                PromptIcon::Warning);
    }
}
