#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Every message box of the manager and its dialogs goes through one of these, so that a test can
// answer them without a human. The caption is always the application's display name.
using MessageFn = std::function<QMessageBox::StandardButton(QWidget* parent, QMessageBox::Icon icon,
                                                            const QString& text,
                                                            QMessageBox::StandardButtons buttons)>;

// Shows a real modal QMessageBox and returns the button that closed it.
QMessageBox::StandardButton showMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons);
