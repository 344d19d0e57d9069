#pragma once

#include <QString>

// The help engine: settings of the help window, created once at start-up.
class QuivraEngine {
public:
    QuivraEngine();

    QString HelpFolder; // the help folder, taken from Globals::appHelpFolder
    QString HomePage;   // file name of the home page

    // Opens the help window on the page (a file of the help folder).
    void Run(const QString& page);

    QString lastRunPage; // the page of the latest Run
};

namespace QuivraGlobals {
inline QuivraEngine* Quivra = nullptr;
}
