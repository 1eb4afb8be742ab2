#pragma once

#include <array>
#include <cstdint>

// The objectNames of the parameter panel's rows in resources/forms/mainwindow.ui,
// by the X-block number of the row's parameter (params/param_fields.h holds
// what each row shows).
struct PanelWidgetNames {
    uint8_t number;
    const char* edit;
    const char* label;
};

// clang-format off
inline constexpr std::array<PanelWidgetNames, 21> kPanelWidgetNames = {{
    {50, "editP",                   "labelP"},
    {51, "editD",                   "labelD"},
    {52, "editI",                   "labelI"},
    {53, "editILimit",              "labelILimit"},
    {54, "editPwmBase",             "labelPwmBase"},
    {55, "editContinuationZone",    "labelContinuationZone"},
    {59, "editCutoffDelay",         "labelCutoffDelay"},
    {60, "editTargetWindow",        "labelTargetWindow"},
    {61, "editVel",                 "labelVel"},
    {62, "editAcc",                 "labelAcc"},
    {63, "editJerk",                "labelJerk"},
    {65, "editMotionMonitor",       "labelMotionMonitor"},
    {66, "editFollowingErrorLimit", "labelFollowingErrorLimit"},
    {74, "editPVNominal",           "labelPVNominal"},
    {76, "editPwmOffset",           "labelPwmOffset"},
    {77, "editTorque",              "labelTorque"},
    {78, "editHoldingTorque",       "labelHoldingTorque"},
    {79, "editJoyVel",              "labelJoyVel"},
    {80, "editTrackballVel",        "labelTrackballVel"},
    {81, "editAccDelta",            "labelAccDelta"},
    {82, "editDLimit",              "labelDLimit"},
}};
// clang-format on

// The widget names of the row showing X-block parameter `number`; null when
// the panel has no such row.
constexpr const PanelWidgetNames* FindPanelWidgets(int number) {
    for (const PanelWidgetNames& row : kPanelWidgetNames) {
        if (row.number == number) return &row;
    }
    return nullptr;
}
