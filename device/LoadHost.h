#pragma once

#include "device/ProgressSink.h"

#include <QString>

// What a firmware load needs of the windows: the main window's device check,
// folder scan and labels, the progress window and the yes/no question. The main
// window implements it; tests implement it with a recorder.
class LoadHost : public ProgressSink {
public:
    // --- Main window ---
    // The device check: reopens the device, runs sync and firmware revision, sets the
    // installed-revision label and the buttons; true when both commands answered.
    // The load calls it while it holds the busy state, so it must not wait for it.
    virtual bool checkZarnoRevisions() = 0;
    // Rescans the firmware folder.
    virtual void checklocalfiles() = 0;
    // True when the folder holds a firmware image.
    virtual bool hasRequiredFiles() = 0;
    // Text of the available-revision label (the revision of the image to load).
    virtual QString availableRevisionText() const = 0;
    // Sets the installed-revision label.
    virtual void setInstalledRevisionText(const QString& text) = 0;
    // Enables the send button and repaints it.
    virtual void enableSendButton() = 0;
    // The program's short version text.
    virtual QString shortVersion() const = 0;

    // --- Progress window ---
    // Places the progress window 50 pixels right of and 150 pixels below the main
    // window's top left corner, disables its Close button, shows it modeless (returning
    // once it is on the screen) and brings the end of the main log into view.
    virtual void showProgressWindow() = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    // Called after every chunk (14,336 times for a full image): store the value and
    // repaint at most once per screen frame.
    virtual void setProgressValue(int value) = 0;
    virtual void setProgressCloseEnabled(bool enabled) = 0;
    virtual void closeProgressWindow() = 0;

    // Brings every pending change of both windows (bar, labels, logs) onto the
    // screen now; called where a phase of the load ends.
    virtual void repaintNow() = 0;

    // Ends the busy state the load has run under, once the send button is enabled again:
    // what waited for the load (a close or quit asked for meanwhile) runs now. False when
    // that ended the program's run; the question after a successful load is then not asked.
    virtual bool endBusy() = 0;

    // --- Yes/no window ---
    // Shows the question modally; true when Yes was pressed.
    virtual bool askYesNo(const QString& label, const QString& label2, const QString& cancelCaption) = 0;
    // The program's orderly quit.
    virtual void quitApplication() = 0;
};
