// Times the manager window's creation on a generated catalogue: loading SvrList.json, filling
// the tree, the group list and FList, and the first painting of the shown window. Prints the
// median of several runs, with the bare load of the catalogue beside it. Then times typing into
// the find box: each keystroke until the tree is laid out and painted again.
// Usage: manager_bench [servers [groups]]
#include "AppEntry.h"
#include "Catalogue.h"
#include "JsonValue.h"
#include "ServerFindBox.h"
#include "SiteLinks.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

template <typename Work> double medianMilliseconds(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void writeCatalogue(const std::string& dir, int servers, int groups) {
    Catalogue catalogue(dir);
    JsonValue& root = catalogue.root();
    for (int g = 0; g < groups; ++g) {
        JsonValue* array = root.add((g % 2 ? "组 " : "group ") + std::to_string(g));
        array->setArray();
        for (int s = g; s < servers; s += groups) {
            JsonValue* record = array->add();
            record->add("server")->setString("10." + std::to_string(s / 65536 % 256) + "." +
                                             std::to_string(s / 256 % 256) + "." +
                                             std::to_string(s % 256));
            record->add("port")->setInteger(3389);
            record->add("user")->setString("administrator");
            record->add("password")->setString("secret");
            record->add("width")->setInteger(1024);
            record->add("height")->setInteger(768);
            record->add("fullscreen")->setBoolean(false);
            record->add("colordeepth")->setInteger(24);
            record->add("description")->setString("服务器 " + std::to_string(s));
        }
    }
    catalogue.SaveCatalogue(root);
}

} // namespace

int main(int argc, char** argv) {
    // The manager window holds a browser (the banner): the program's own start handles it.
    const auto app = AppEntry::createApplication(argc, argv);
    const int servers = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int groups = argc > 2 ? std::atoi(argv[2]) : 20;
    QTemporaryDir dir;
    const std::string appDir = dir.path().toStdString() + "/";
    writeCatalogue(appDir, servers, groups);

    const SiteLinks sites{QUrl(QStringLiteral("http://127.0.0.1:9")),
                          QUrl(QStringLiteral("http://127.0.0.1:9"))};
    TfrmMain::Hooks hooks;
    // The generated servers are not ours to probe.
    hooks.makeProbe = [] { return [](const std::string&) { return 0; }; };
    hooks.message = [](QWidget*, QMessageBox::Icon, const QString& text,
                       QMessageBox::StandardButtons) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return QMessageBox::Ok;
    };

    int filled = 0;
    const double fill = medianMilliseconds(5, [&] {
        TfrmMain window(appDir, sites, nullptr, hooks);
        window.show();
        QApplication::processEvents();
        filled = window.serverList().count();
    });
    const double load = medianMilliseconds(5, [&] {
        Catalogue catalogue(appDir);
        catalogue.LoadCatalogue();
    });

    // Narrowing to a few hundred servers spread over every group, then widening back to all of
    // them, the last keystroke clearing the box.
    std::vector<double> keystrokes;
    {
        TfrmMain window(appDir, sites, nullptr, hooks);
        window.resize(1024, 768);
        window.show();
        QApplication::processEvents();
        const QString typed = QStringLiteral("10.0.3");
        const auto press = [&](int key, const QString& text) {
            QElapsedTimer timer;
            timer.start();
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(window.edtFind, &event);
            QApplication::processEvents(); // the tree's layout and painting
            keystrokes.push_back(double(timer.nsecsElapsed()) / 1e6);
        };
        for (int round = 0; round < 3; ++round) {
            for (QChar c : typed)
                press(0, QString(c));
            for (int i = 0; i < typed.size(); ++i)
                press(Qt::Key_Backspace, QString());
        }
    }
    double total = 0;
    for (double t : keystrokes)
        total += t;
    std::sort(keystrokes.begin(), keystrokes.end());

    std::printf("catalogue load %d servers: %.1f ms\n", servers, load);
    std::printf("manager fill %d servers: %.1f ms\n", filled, fill);
    std::printf("manager filter %d servers: %.1f ms per keystroke (slowest %.1f ms)\n", filled,
                total / double(keystrokes.size()), keystrokes.back());
    return filled == servers ? 0 : 1;
}
