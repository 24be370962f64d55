#pragma once

// Helpers shared by the manager's tests: a catalogue directory of its own, message boxes
// answered by the test, modal dialogs driven by the test, and the file read back.

#include "MessageBoxes.h"
#include "SiteLinks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

using Json = nlohmann::ordered_json;

// A probe for the status monitor that contacts nobody: the fixtures' hosts are not ours.
inline std::function<int(const std::string&)> offlineProbe() {
    return [](const std::string&) { return 0; };
}

inline SiteLinks loopbackSites() {
    return SiteLinks{QUrl(QStringLiteral("http://127.0.0.1:9")),
                     QUrl(QStringLiteral("http://127.0.0.1:9"))};
}

// Records every message box and answers it: with the next queued answer, or else with Yes
// (question) or OK.
struct MessageLog {
    struct Shown {
        QMessageBox::Icon icon;
        QString text;
    };
    QList<Shown> shown;
    QList<QMessageBox::StandardButton> answers;

    MessageFn fn() {
        return [this](QWidget*, QMessageBox::Icon icon, const QString& text,
                      QMessageBox::StandardButtons buttons) {
            shown.append({icon, text});
            if (!answers.isEmpty())
                return answers.takeFirst();
            return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        };
    }
    QStringList texts() const {
        QStringList list;
        for (const Shown& s : shown)
            list << s.text;
        return list;
    }
};

// Calls act on the next modal dialog of type Dialog once it shows; gives up after two seconds
// so that a dialog that never comes fails the test instead of hanging it.
template <typename Dialog> void whenModal(std::function<void(Dialog*)> act) {
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("whenModal"));
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, ticks, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (++*ticks > 400) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
}

// Drops the waits of whenModal that are still pending, so that they cannot act on a later
// test's dialog.
inline void cancelPendingModals() {
    for (QTimer* timer :
         qApp->findChildren<QTimer*>(QStringLiteral("whenModal"), Qt::FindDirectChildrenOnly))
        delete timer;
}

// Types text into a widget one character at a time, each with its own key event, so that
// characters outside ASCII can be typed too.
inline void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Shows a window and makes it the active one, as shortcuts need.
inline bool showActive(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A directory of its own for SvrList.json, path ending with a separator.
struct CatalogueDir {
    QTemporaryDir dir;
    std::string appDir() const { return QDir(dir.path()).absolutePath().toStdString() + "/"; }
    QString file() const { return dir.filePath(QStringLiteral("SvrList.json")); }

    void put(const QString& fixture) const {
        QFile::remove(file());
        QVERIFY(QFile::copy(QStringLiteral(TARNWICK_TEST_DATA "/") + fixture, file()));
        QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QByteArray bytes() const {
        QFile f(file());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }
    // The file as written by the program: a byte-order mark and then the JSON text.
    Json read() const {
        QByteArray data = bytes();
        if (data.startsWith("\xEF\xBB\xBF"))
            data.remove(0, 3);
        return Json::parse(data.constData(), data.constData() + data.size());
    }
    // Makes every later write of the catalogue fail: a directory takes the file's place.
    void blockWrites() const {
        QFile::remove(file());
        QDir(dir.path()).mkpath(QStringLiteral("SvrList.json/blocked"));
    }
};

inline QStringList groupNames(const Json& catalogue) {
    QStringList names;
    for (const auto& [name, value] : catalogue.items())
        names << QString::fromStdString(name);
    return names;
}

// JSON text of a value, for comparisons that print well.
inline QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

inline QStringList serverTexts(const Json& group) {
    QStringList list;
    for (const Json& record : group)
        list << QString::fromStdString(record.value("server", std::string()));
    return list;
}
