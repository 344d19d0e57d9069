/*
 * Holds one pointer to the installed shell, without owning it, and forwards to it or falls back
 * when none is set.
 */
#include "core/AppShell.h"

#include <QCoreApplication>

namespace {
AppShell* g_shell = nullptr;
}

AppShell* AppShell::get() { return g_shell; }

QWidget* AppShell::parentWindow() { return g_shell ? g_shell->mainWindow() : nullptr; }

void AppShell::quit(int code)
{
    if (g_shell)
        g_shell->orderlyQuit(code);
    else
        QCoreApplication::exit(code);
}

void AppShell::install(AppShell* shell) { g_shell = shell; }

void AppShell::uninstall(AppShell* shell)
{
    // A shell already replaced by another must not clear its successor.
    if (g_shell == shell)
        g_shell = nullptr;
}
