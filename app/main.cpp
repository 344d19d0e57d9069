/*
 * Installs a stack-held desktop before the application opens, and uninstalls it once exec returns.
 */
#include "app/App.h"
#include "app/Window1.h"
#include "windows/WidgetDesktop.h"

int main(int argc, char** argv)
{
    App app(argc, argv);
    WidgetDesktop desktop;
    Desktop::install(&desktop);
    app.Event_Open();
    Window1::instance();
    const int code = app.exec();
    Desktop::install(nullptr);
    return code;
}
