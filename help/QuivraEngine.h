#pragma once

#include <QFileInfo>
#include <QString>

class QObject;
class QPixmap;
class QuivraViewer;

// The help engine: the settings of the help system, created once at start-up, and the
// one way to open a help window.
class QuivraEngine {
public:
    QuivraEngine();

    bool AutoSet = true; // keep the designed size and placement of every help window
    QString HomePage;    // file name of the home page, relative to HelpFolder
    QString HelpTitle;
    QString HelpFolder;
    bool UseVirtualVolume = false;
    bool UseFullTextSearch = true;
    bool ShowSearchHighlights = true;
    bool ShowPrintButton = true;
    qint64 FontSize = 11;
    QPixmap* IconCategory = nullptr;
    QPixmap* IconCategoryOpen = nullptr;
    QPixmap* IconPage = nullptr;
    QString FontName;
    QString AltFont;
    QString PrintSettings;
    QObject* ScriptObject = nullptr;

    // Closes the open help window and opens a new one on the page (the home page when
    // the page is empty).
    void Run(const QFileInfo& page);
    // Closes the open help window and opens a new one on a search for the keyword.
    void Run(const QString& keyword);
    // The hook of script links in help pages; script links do nothing in this program.
    void RunScript(const QString& script);

    // The home page file, "" when no home page is set.
    QString homePageFile() const;
    // The open help window, or nullptr.
    static QuivraViewer* openWindow();

private:
    QuivraViewer* start();
    void placeRemembered(QuivraViewer* window) const;
};
