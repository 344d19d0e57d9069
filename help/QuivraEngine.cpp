/*
 * Holds the settings that a new help window starts from and replaces the open help window with a
 * fresh one for each Run. Both Run overloads go through start, which closes the open viewers,
 * copies the settings into a new QuivraViewer and calls its CustomizeHelp. Only when that leaves
 * StartError false does Run hand the window its page or search. The remembered geometry lives in
 * QuivraGlobals, so it outlasts the windows, and the constructor resets it.
 */
#include "help/QuivraEngine.h"

#include "core/AppShell.h"
#include "core/Globals.h"
#include "help/HelpPictures.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraViewer.h"

#include <QApplication>
#include <QDir>

QuivraEngine::QuivraEngine()
{
    AutoSet = true;
    QuivraGlobals::QHelpWidth = 900;
    QuivraGlobals::QHelpHeight = 600;
    QuivraGlobals::QHelpTop = 80;
    QuivraGlobals::QHelpLeft = 80;
    IconCategory = bookblue();
    IconCategoryOpen = bookblueopen();
    IconPage = docwhite();
    FontName = QStringLiteral("Arial");
    AltFont = QStringLiteral("Helvetica");
    FontSize = 11;
    UseFullTextSearch = true;
    ShowSearchHighlights = true;
    ShowPrintButton = true;
    ScriptObject = QApplication::instance();
    UseVirtualVolume = false;
    // The packed help volume is never used: the help folder is the one beside the program.
    HelpFolder = Globals::appHelpFolder;
    HomePage = QStringLiteral("ZarnoUtility.htm");
    HelpTitle = QStringLiteral("Zarno Utility Help");
}

QString QuivraEngine::homePageFile() const
{
    // The path is only joined, not checked: a home page that does not exist still gives a path
    // here.
    return HomePage.isEmpty() || HelpFolder.isEmpty() ? QString() : QDir(HelpFolder).filePath(HomePage);
}

QuivraViewer* QuivraEngine::openWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* viewer = qobject_cast<QuivraViewer*>(w);
        if (viewer && !viewer->isClosed())
            return viewer;
    }
    return nullptr;
}

QuivraViewer* QuivraEngine::start()
{
    // Closing a viewer records its geometry in QuivraGlobals, so placeRemembered later sees where
    // the previous window stood.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* viewer = qobject_cast<QuivraViewer*>(w);
        if (viewer && !viewer->isClosed())
            viewer->close();
    }
    // An ordinary window of the program: parented to the main window like the others.
    auto* window = new QuivraViewer(AppShell::parentWindow());
    window->UseFullTextSearch = UseFullTextSearch;
    window->ShowSearchHighlights = ShowSearchHighlights;
    window->ShowPrintButton = ShowPrintButton;
    window->UseVirtualVolume = UseVirtualVolume;
    window->IconCategory = IconCategory;
    window->IconCategoryOpen = IconCategoryOpen;
    window->IconPage = IconPage;
    window->FontName = FontName;
    window->AltFont = AltFont;
    window->FontSize = FontSize;
    if (!PrintSettings.isEmpty())
        window->PrintSettings = PrintSettings;
    window->HelpFolder = HelpFolder;
    window->setWindowTitle(HelpTitle);
    window->HomePage = homePageFile();
    // CustomizeHelp reads HelpFolder, FontName, FontSize and ShowPrintButton, so the settings must
    // be copied before this call.
    window->CustomizeHelp();
    if (window->StartError) {
        window->close();
        return nullptr;
    }
    window->show();
    return window;
}

void QuivraEngine::placeRemembered(QuivraViewer* window) const
{
    // The constructor sets AutoSet, so the remembered geometry counts only after other code clears
    // it; until then CustomizeHelp's centring stands.
    if (AutoSet)
        return;
    window->move(window->x(), int(QuivraGlobals::QHelpTop));
    window->move(int(QuivraGlobals::QHelpLeft), window->y());
    window->resize(int(QuivraGlobals::QHelpWidth), window->height());
    window->resize(window->width(), int(QuivraGlobals::QHelpHeight));
}

void QuivraEngine::Run(const QFileInfo& page)
{
    if (QuivraViewer* window = start()) {
        window->OpenPage(page);
        placeRemembered(window);
    }
}

void QuivraEngine::Run(const QString& keyword)
{
    if (QuivraViewer* window = start()) {
        window->OpenSearch(keyword);
        placeRemembered(window);
    }
}

void QuivraEngine::RunScript(const QString&) {}
