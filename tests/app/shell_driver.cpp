// The program's own start (the real shell, manager window and FreeRDP control), driven the way
// a user would drive it, for tests that watch the whole process from outside. It reports each
// step on stdout, one word a line, and otherwise leaves the program to end as it ends.
//
//   shell_driver connect-and-exit HOST [sort]
//       selects the server HOST, connects (accepting its certificate once), optionally sorts the
//       tree by a click on the server column's header, then closes the shell and answers Yes to
//       the question about open windows. Steps: shown, connected, asked, answered.
//   shell_driver start
//       ends the program once its shell is on screen. Step: shown.
#include "AppEntry.h"
#include "RdpClientControl.h"
#include "TFormMain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>

namespace {

void report(const char* step) {
    std::printf("%s\n", step);
    std::fflush(stdout);
}

// Runs check every 50 ms until it answers true.
void whenReady(QObject* context, std::function<bool()> check) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, check] {
        if (check())
            timer->deleteLater();
    });
    timer->start(50);
}

QModelIndex serverRow(const QAbstractItemModel& model, const QString& host) {
    for (int group = 0; group < model.rowCount(); ++group) {
        const QModelIndex parent = model.index(group, 0);
        for (int row = 0; row < model.rowCount(parent); ++row) {
            if (model.index(row, 1, parent).data().toString() == host)
                return model.index(row, 0, parent);
        }
    }
    return {};
}

QAbstractButton* buttonWithText(QWidget* window, const QString& text) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

bool connectionUp() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (RdpClientControl* control : window->findChildren<RdpClientControl*>()) {
            if (window->isVisible() && control->Connected() == 1)
                return true;
        }
    }
    return false;
}

// Answers the questions a user would: a server certificate is accepted once, the question
// about open windows with Yes.
void answerQuestions(QObject* context) {
    whenReady(context, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return false;
        if (box->text().contains(QStringLiteral("证书"))) {
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::YesRole)
                    button->click(); // accepted this time
            }
        } else if (box->text() == QStringLiteral("已有打开的窗口,确定退出?")) {
            report("asked");
            box->button(QMessageBox::Yes)->click();
            report("answered");
            return true;
        }
        return false;
    });
}

void connectAndExit(TFormMain& shell, const QString& host, bool sort) {
    QWidget* manager = shell.managerWindow();
    auto* tree = manager->findChild<QAbstractItemView*>(QStringLiteral("lstSvr"));
    const QModelIndex row = tree ? serverRow(*tree->model(), host) : QModelIndex();
    if (!row.isValid()) {
        std::fprintf(stderr, "shell_driver: no server %s in the tree\n", qPrintable(host));
        return;
    }
    tree->setCurrentIndex(row);
    answerQuestions(&shell);
    buttonWithText(manager, QStringLiteral("连接(&C)"))->click();
    whenReady(&shell, [&shell, tree, sort] {
        if (!connectionUp())
            return false;
        report("connected");
        if (sort) {
            QHeaderView* header = tree->findChild<QHeaderView*>();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        }
        shell.close();
        return true;
    });
}

} // namespace

int main(int argc, char** argv) {
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString host = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool sort = argc > 3 && qstrcmp(argv[3], "sort") == 0;
    return AppEntry::run(argc, argv, &AppEntry::createManagerWindow, [&](TFormMain& shell) {
        report("shown");
        if (command == QLatin1String("connect-and-exit"))
            connectAndExit(shell, host, sort);
        else // closed as its user would, once it is up and its manager has started
            whenReady(&shell, [&shell] { return shell.close(); });
    });
}
