#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Answers every message box that opens while it lives: records its caption and text, then
// presses its default button (or the named one). The boxes run their own event loop, in which
// this timer keeps firing.
class MessageBoxAnswerer : public QObject {
public:
    QStringList texts;
    QStringList captions;
    QString buttonText; // press this button when the box has it

    MessageBoxAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start();
    }

private:
    void answer() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || handled_.contains(box))
                continue;
            handled_.append(box);
            texts << box->text();
            captions << box->windowTitle();
            QAbstractButton* press = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                if (!buttonText.isEmpty() && button->text() == buttonText)
                    press = button;
            }
            if (!press)
                press = box->defaultButton();
            if (!press)
                press = box->buttons().value(0);
            if (press)
                press->click();
        }
    }

    QTimer timer_;
    QList<QPointer<QMessageBox>> handled_;
};
