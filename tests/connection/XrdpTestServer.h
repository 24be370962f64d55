#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

// The local xrdp of scripts/xrdp-test-server: started on 127.0.0.1 with a test user of a
// random password, stopped by PID in the destructor (and by the script itself should this
// process die first).
class XrdpTestServer {
public:
    explicit XrdpTestServer(const QString& mode = QStringLiteral("keys")) {
        if (!dir_.isValid()) {
            failure_ = QStringLiteral("no temporary directory");
            return;
        }
        QProcess start;
        start.start(script(),
                    {"start", path(), mode, QString::number(QCoreApplication::applicationPid())});
        // The script waits up to five minutes for another test's server to finish.
        if (!start.waitForFinished(360000)) {
            start.kill();
            start.waitForFinished();
            failure_ = QStringLiteral("the server script did not finish");
            return;
        }
        const QString output = QString::fromUtf8(start.readAllStandardOutput());
        if (start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
            failure_ = QString::fromUtf8(start.readAllStandardError()).trimmed();
            unavailable_ = start.exitCode() == 77;
            if (failure_.isEmpty())
                failure_ = QStringLiteral("the server script failed");
            return;
        }
        for (const QString& line : output.split('\n')) {
            const QString key = line.section('=', 0, 0);
            const QString value = line.section('=', 1);
            if (key == "PORT")
                port_ = value.toInt();
            else if (key == "USER")
                user_ = value;
            else if (key == "PASSWORD")
                password_ = value;
            else if (key == "HOME")
                home_ = value;
        }
        if (port_ == 0)
            failure_ = QStringLiteral("the server script named no port");
    }

    ~XrdpTestServer() { run("stop"); }

    bool running() const { return failure_.isEmpty(); }
    // True when this machine cannot run the server at all (not root, a package missing).
    bool unavailable() const { return unavailable_; }
    QString failure() const { return failure_; }
    int port() const { return port_; }
    QString user() const { return user_; }
    QString password() const { return password_; }
    QString home() const { return home_; }
    QString path() const { return dir_.path(); }

    bool run(const QString& command) {
        QProcess process;
        process.start(script(), {command, path()});
        return process.waitForFinished(120000) && process.exitCode() == 0;
    }

    // The clipboard of the newest session, through xclip in it; target: the X target asked
    // for. Empty when nothing could be read within the script's own bound. The calling
    // thread's events are processed meanwhile: the session may be asking this program for
    // the content.
    QByteArray sessionClipboard(const QString& target = QStringLiteral("UTF8_STRING")) {
        QProcess process;
        process.start(script(), {"clip-get", path(), target});
        if (!finishes(process))
            return QByteArray();
        return process.readAllStandardOutput();
    }

    bool setSessionClipboard(const QByteArray& data,
                             const QString& target = QStringLiteral("UTF8_STRING")) {
        QProcess process;
        process.start(script(), {"clip-set", path(), target});
        process.write(data);
        process.closeWriteChannel();
        return finishes(process);
    }

    // The newest session's X display (":61") and the file with its key, for X clients of the
    // test's own.
    QString sessionDisplay() { return output("session-display").trimmed(); }
    QString sessionAuthority() const { return home_ + "/.Xauthority"; }

private:
    // Waits for process with the event loop running; true when it ended well.
    static bool finishes(QProcess& process) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        if (process.state() != QProcess::NotRunning) {
            qWarning("xrdp-test-server: %s", qPrintable(process.errorString()));
            process.kill();
            process.waitForFinished();
            return false;
        }
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        qWarning("xrdp-test-server: %s", process.readAllStandardError().trimmed().constData());
        return false;
    }

    QString output(const QString& command) {
        QProcess process;
        process.start(script(), {command, path()});
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    static QString script() {
        return QStringLiteral(TARNWICK_SOURCE_DIR "/scripts/xrdp-test-server");
    }

    QTemporaryDir dir_;
    QString failure_;
    bool unavailable_ = false;
    int port_ = 0;
    QString user_;
    QString password_;
    QString home_;
};
