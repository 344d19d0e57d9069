#pragma once

#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class Window1;

// Runs the program's start-up in the test process: a scratch help folder with the
// licence text, a fresh preference file, the shared state at its initial values.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Preference file content written before start-up (nullptr: no file).
    void writePrefs(const QByteArray& content);
    QString prefsPath() const;

    // Creates the main window and lets its open handler run. Returns the exit code
    // when the start-up asked to quit, or -1 when it finished with the window running.
    int startUp(int timeoutMs = 30000);
    // Waits for a quit request; its exit code, or -1 after the time-out.
    int waitForQuit(int timeoutMs);

    // Starts normally (agreement already accepted) and returns the window.
    Window1* startNormally();

    QTemporaryDir scratch;
    QString helpFolder;
    RecordingDesktop desktop;
};
