#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// Checks any window's test can run over all of that window's controls (nested ones
// included, until another window begins): what a screen reader announces and whether
// each label's text fits.

// "Class 'objectName'" of a control, for failure messages.
QString describeControl(const QWidget* control);

// The controls of window that can take the keyboard focus (by Tab or a click), whether
// or not they are enabled or shown at the moment.
QList<QWidget*> focusTakers(QWidget* window);

// The name a screen reader announces for a control (its accessible interface's name).
QString accessibleNameOf(QWidget* control);

// The focus takers of window without an accessible name.
QStringList namelessFocusTakers(QWidget* window);

// The size a label's text needs, in the label's own font, for the label's width when
// it wraps its words.
QSize neededTextSize(const QLabel* label);

// The labels of window whose text does not fit their text area, each with what it needs
// and what it has. Labels without text (pictures) are passed over.
QStringList clippedLabels(QWidget* window);
