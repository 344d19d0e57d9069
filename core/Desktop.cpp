#include "core/Desktop.h"

namespace {

// Used until the application installs the real one: answers without showing anything.
class SilentDesktop final : public Desktop {
public:
    void messageBox(const QString&) override {}
    void beep() override {}
    void cautionDialog(const QString&, const QString&) override {}
    bool openUrl(const QUrl&) override { return false; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
};

SilentDesktop g_silent;
Desktop* g_desktop = &g_silent;

} // namespace

Desktop& Desktop::get() { return *g_desktop; }

void Desktop::install(Desktop* desktop) { g_desktop = desktop ? desktop : &g_silent; }
