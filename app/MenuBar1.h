#pragma once

#include <QMenuBar>

class QAction;

// The program's menu bar: File, View, Window and Help. Menus and items carry their
// names as object names, so they can be found by name.
class MenuBar1 : public QMenuBar {
    Q_OBJECT
public:
    explicit MenuBar1(QWidget* parent = nullptr);

    // The item of that name, searching every menu; nullptr when there is none.
    QAction* item(const QString& name) const;

private:
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption,
                     const QKeySequence& shortcut = {});
};
