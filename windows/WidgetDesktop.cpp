#include "windows/WidgetDesktop.h"

#include "core/AppShell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

void WidgetDesktop::messageBox(const QString& text)
{
    QMessageBox box(AppShell::parentWindow());
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void WidgetDesktop::cautionDialog(const QString& message, const QString& explanation)
{
    QMessageBox box(AppShell::parentWindow());
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(explanation);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool WidgetDesktop::questionDialog(const QString& message, const QString& explanation, const QString& action)
{
    QMessageBox box(AppShell::parentWindow());
    box.setIcon(QMessageBox::Question);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(explanation);
    QPushButton* act = box.addButton(action, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(act);
    box.exec();
    return box.clickedButton() == act;
}

void WidgetDesktop::beep() { QApplication::beep(); }

bool WidgetDesktop::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool WidgetDesktop::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}
