#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

// A virtual X display of our own, for code that must meet a real X server: started on a free
// display number, stopped by PID in the destructor. Usable before the application object
// exists (so that the application can be made on it).
class XvfbDisplay {
public:
    XvfbDisplay() {
        for (int number = 90; number < 200; ++number) {
            if (!QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)) &&
                !QFile::exists(QString("/tmp/.X%1-lock").arg(number))) {
                number_ = number;
                break;
            }
        }
        if (number_ < 0)
            return;
        process_.start("Xvfb", {name(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!process_.waitForStarted(10000))
            return;
        // Ready once its socket is there.
        const QString socket = QString("/tmp/.X11-unix/X%1").arg(number_);
        for (int i = 0; i < 100 && !QFile::exists(socket); ++i) {
            if (process_.state() != QProcess::Running)
                return;
            usleep(100000);
        }
        running_ = QFile::exists(socket) && process_.state() == QProcess::Running;
    }

    ~XvfbDisplay() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool running() const { return running_; }
    QString name() const { return QString(":%1").arg(number_); }
    qint64 processId() const { return process_.processId(); }

private:
    int number_ = -1;
    bool running_ = false;
    QProcess process_;
};
