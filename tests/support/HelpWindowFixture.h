#pragma once

#include "support/HelpFixture.h"
#include "support/TestSupport.h"

#include "core/Globals.h"
#include "help/HelpBrowser.h"
#include "help/HelpTreeList.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraViewer.h"

#include <QApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

// A help engine over the fixture help folder, and the help windows it opens, closed again
// after each test.
class HelpWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Globals::appHelpFolder = help.folder();
        QuivraGlobals::Quivra = new QuivraEngine;
        QuivraGlobals::Quivra->HomePage = "home.htm";
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QuivraViewer*>(w))
                w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete QuivraGlobals::Quivra;
        QuivraGlobals::Quivra = nullptr;
    }

    QString canon(const QString& relative) const { return QFileInfo(help.file(relative)).canonicalFilePath(); }

    // Opens help on the home page and waits for the page to finish loading.
    QuivraViewer* open()
    {
        QuivraGlobals::Quivra->Run(QFileInfo(help.file("home.htm")));
        QuivraViewer* w = QuivraEngine::openWindow();
        if (w)
            settle(w);
        return w;
    }
    // Waits until the page has loaded and no search runs.
    static void settle(QuivraViewer* w)
    {
        EXPECT_TRUE(waitUntil([w] { return !w->IsQVLink() && !w->isSearching(); }));
    }
    static QStringList rows(HelpTreeList* list)
    {
        QStringList out;
        for (int i = 0; i < list->rowCount(); ++i)
            out << list->cell(i, 0);
        return out;
    }
    static QString shown(QuivraViewer* w) { return w->HelpView()->toPlainText(); }

    HelpFixture help;
    RecordingDesktop desktop;
};
