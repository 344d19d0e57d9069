#include "help/QuivraEngine.h"

#include "core/Globals.h"

QuivraEngine::QuivraEngine()
    : HelpFolder(Globals::appHelpFolder)
    , HomePage(QStringLiteral("ZarnoUtility.htm"))
{
}

void QuivraEngine::Run(const QString& page)
{
    // The help window arrives with the help viewer; until then the request is only recorded.
    lastRunPage = page;
}
