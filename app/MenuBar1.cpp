/*
 * Builds the program's menus once, in the constructor, and hands out their items by object name.
 * The four Untitled methods each add one menu through addItem, in the order the menus have on the
 * bar. Except for Quit, the items get no action here; code that needs one looks it up with item()
 * and connects to it. The names are therefore a contract with that code: after a rename, item()
 * returns nullptr for the old name.
 */
#include "app/MenuBar1.h"

#include "app/App.h"

#include <QMenu>

MenuBar1::MenuBar1(QWidget* parent)
    : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MenuBar1"));
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
}

QAction* MenuBar1::addItem(QMenu* menu, const QString& name, const QString& caption,
                           const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

void MenuBar1::Untitled0()
{
    QMenu* menu = addMenu(tr("File"));
    menu->setObjectName(QStringLiteral("FileMenu"));
    QAction* quit = addItem(menu, QStringLiteral("FileQuit"), tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The role lets Qt move the item into the application menu on platforms that have one.
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [] { App::OrderlyQuit(0); });
}

void MenuBar1::Untitled1()
{
    QMenu* menu = addMenu(tr("View"));
    menu->setObjectName(QStringLiteral("ViewMenu"));
    // Being checkable, the item has its mark flipped by Qt before triggered is emitted.
    addItem(menu, QStringLiteral("ViewTrace"), tr("Trace"))->setCheckable(true);
}

void MenuBar1::Untitled2()
{
    QMenu* menu = addMenu(tr("Window"));
    menu->setObjectName(QStringLiteral("WindowMenu"));
    addItem(menu, QStringLiteral("WindowMinimize"), tr("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M));
    addItem(menu, QStringLiteral("WindowZoom"), tr("Zoom"));
    menu->addSeparator()->setObjectName(QStringLiteral("UntitledSeparator0"));
    addItem(menu, QStringLiteral("WindowSettodefaultposition"), tr("Set To Default Position"));
}

void MenuBar1::Untitled3()
{
    QMenu* menu = addMenu(tr("Help"));
    menu->setObjectName(QStringLiteral("HelpMenu"));
    addItem(menu, QStringLiteral("HelpZarnoUtilHelp"), tr("Zarno Utility Help"), QKeySequence(Qt::Key_F1));
    addItem(menu, QStringLiteral("HelpReleaseNotes"), tr("Zarno Firmware Release Notes"));
    addItem(menu, QStringLiteral("HelpAboutZarnoUtil"), tr("About Zarno Utility"))->setMenuRole(QAction::AboutRole);
    menu->addSeparator()->setObjectName(QStringLiteral("UntitledSeparator"));
    addItem(menu, QStringLiteral("BrowserHelp"), tr("Open Help In Browser"));
}

QAction* MenuBar1::item(const QString& name) const
{
    for (QAction* top : actions()) {
        if (QMenu* menu = top->menu()) {
            // Separators are actions too, so their names are found as well; the items of submenus
            // are not searched.
            for (QAction* a : menu->actions()) {
                if (a->objectName() == name)
                    return a;
            }
        }
    }
    return nullptr;
}
