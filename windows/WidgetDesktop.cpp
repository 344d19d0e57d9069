/*
 * Puts the desktop operations on screen through Qt Widgets: modal message boxes, a folder picker,
 * the beep, and the handing over of links and programs to the system. The boxes and the picker
 * take their parent from AppShell and block the caller until the user answers. Caution and
 * question boxes share one helper that keeps their texts plain.
 */
#include "windows/WidgetDesktop.h"

#include "core/AppShell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

namespace {

// Both texts are plain: an explanation may quote a link or a file name that looks like markup.
void setPlainTexts(QMessageBox& box, const QString& message, const QString& explanation)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    // Has to come before the search below, because Qt creates the explanation's label only when
    // this text is set.
    box.setInformativeText(explanation);
    // The box's format covers its message only; the explanation gets a label of its own.
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text() == explanation)
            label->setTextFormat(Qt::PlainText);
}

} // namespace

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
    setPlainTexts(box, message, explanation);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool WidgetDesktop::questionDialog(const QString& message, const QString& explanation, const QString& action)
{
    QMessageBox box(AppShell::parentWindow());
    box.setIcon(QMessageBox::Question);
    setPlainTexts(box, message, explanation);
    // The returned pointer is kept because a button with custom text is recognised by identity,
    // not by a standard button code.
    QPushButton* act = box.addButton(action, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(act);
    box.exec();
    // Cancel, Escape and closing the window all give false; only the action button gives true.
    return box.clickedButton() == act;
}

void WidgetDesktop::beep() { QApplication::beep(); }

bool WidgetDesktop::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool WidgetDesktop::startDetached(const QString& program, const QStringList& arguments)
{
    // True means the program was started; it says nothing about how it ends.
    return QProcess::startDetached(program, arguments);
}

QString WidgetDesktop::chooseFolder(const QString& title, const QString& acceptLabel, const QString& startFolder)
{
    QFileDialog dialog(AppShell::parentWindow(), title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    // Cancelling gives a null string, so callers test for empty before using the path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
