#pragma once

#include "core/Desktop.h"

// The desktop of the running program: real message boxes, beep, browser and processes.
class WidgetDesktop final : public Desktop {
public:
    // A modal box over the main window when there is one, so that closing it never counts
    // as the last window of the program closing.
    void messageBox(const QString& text) override;
    void beep() override;
    void cautionDialog(const QString& message, const QString& explanation) override;
    bool questionDialog(const QString& message, const QString& explanation, const QString& action) override;
    bool openUrl(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    QString chooseFolder(const QString& title, const QString& acceptLabel, const QString& startFolder) override;
};
