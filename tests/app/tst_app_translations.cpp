// Qt's own texts in Chinese whatever the user's locale: the standard buttons of the program's
// questions and the parts of Qt's dialogs and menus that the program shows.
#include "AppEntry.h"
#include "QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QWebEnginePage>
#include <QtTest>

#include <memory>

class TestAppTranslations : public QObject {
    Q_OBJECT
private slots:
    void everyCatalogueLoads() { QCOMPARE(QtTranslations::install(*qApp), QStringList()); }

    void standardButtons_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringLiteral("是(&Y)");
        QTest::newRow("No") << int(QMessageBox::No) << QStringLiteral("否(&N)");
        QTest::newRow("OK") << int(QMessageBox::Ok) << QStringLiteral("确定");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("取消");
    }

    void standardButtons() {
        QFETCH(int, button);
        QFETCH(QString, text);
        const auto standard = QMessageBox::StandardButton(button);
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tarnwick"),
                        QStringLiteral("已有打开的窗口,确定退出?"), standard);
        QCOMPARE(box.button(standard)->text(), text);
        QDialogButtonBox buttons{QDialogButtonBox::StandardButtons(button)};
        QCOMPARE(buttons.button(QDialogButtonBox::StandardButton(button))->text(), text);
    }

    void editMenu() {
        // Every text field of the program (the URL box, the editor's fields) offers this menu.
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << action->text().section(u'\t', 0, 0);
        QVERIFY2(texts.contains(QStringLiteral("复制(&C)")), qPrintable(texts.join(", ")));
        QVERIFY2(texts.contains(QStringLiteral("粘贴(&P)")), qPrintable(texts.join(", ")));
    }

    void browserMenu() {
        QWebEnginePage page;
        QCOMPARE(page.action(QWebEnginePage::Back)->text(), QStringLiteral("后退"));
    }
};

int main(int argc, char** argv) {
    // A user whose locale is not Chinese.
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANGUAGE", "en_US");
    const std::unique_ptr<QApplication> app = AppEntry::createApplication(argc, argv);
    TestAppTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_translations.moc"
