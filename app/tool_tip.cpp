/*
 * Checks dialog, control and text in that order, so only the first one missing is logged; the text
 * is taken as UTF-8.
 */
#include "app/tool_tip.h"

#include <QString>
#include <QWidget>

#include "infra/log_channel.h"

QWidget* AddToolTip(QWidget* control, QWidget* dialog, const char* text) {
    if (!dialog) {
        g_log << "TT Fail 1b\n";
        return nullptr;
    }
    if (!control) {
        g_log << "TT Fail 2\n";
        return nullptr;
    }
    if (!text || !*text) {
        g_log << "TT Fail 1c\n";
        return nullptr;
    }
    control->setToolTip(QString::fromUtf8(text));
    return control;
}
