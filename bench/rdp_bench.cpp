// CPU and memory of one RDP session of ours next to xfreerdp's, both connected to the same
// local xrdp whose session prints a line every 20 ms, both drawing on the same Xvfb. Then our
// idle cost: the same session with its screen still.
//
// Then both again with the 800 x 600 desktop shown in a 400 x 300 window, scaled.
//
// Prints: rdp session: cpu X% vs xfreerdp Y% (ratio R), rss A MB vs B MB, idle cpu I%
//         rdp scaled session: cpu X% vs xfreerdp /smart-sizing Y% (ratio R)
//         with the X server: cpu X% vs Y% (ratio R), scaled X% vs Y% (ratio R)
// (cpu in percent of one core, averaged over the measuring time). The first two lines count
// the client alone. xfreerdp scales through XRender, that is in the X server, where we scale in
// our own process; the last line adds the X server's time to each side.
#include "EventWait.h"
#include "FreeRdpControl.h"
#include "XrdpTestServer.h"
#include "XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int warmUpMs = 3000;
constexpr int measureMs = 20000;

double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(const QString& process) {
    QFile stat("/proc/" + process + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           double(sysconf(_SC_CLK_TCK));
}

double residentMegabytes(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// CPU seconds of each thread of this process, by thread id.
QMap<QString, double> threadCpu() {
    QMap<QString, double> result;
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        result[tid] = processCpuSeconds(("self/task/" + tid));
    return result;
}

// The X server's process, whose time is counted with each client's in the last line.
qint64 xServerPid = 0;

struct Cpu {
    double client = 0;
    double withXServer = 0;
};

// Percent of one core that cpuSeconds() grows by over measureMs, alone and with the X server's.
Cpu measureCpu(const std::function<double()>& cpuSeconds) {
    const auto xServerSeconds = [] { return processCpuSeconds(QString::number(xServerPid)); };
    const double before = cpuSeconds();
    const double xBefore = xServerSeconds();
    QElapsedTimer clock;
    clock.start();
    wait(measureMs);
    const double seconds = double(clock.elapsed()) / 1000.0;
    const double client = (cpuSeconds() - before) / seconds * 100.0;
    return {client, client + (xServerSeconds() - xBefore) / seconds * 100.0};
}

double ratio(double ours, double theirs) {
    return theirs > 0 ? ours / theirs : 0.0;
}

struct TheirRun {
    bool ok = false;
    Cpu cpu;
    double rss = 0;
};

// xfreerdp on the same server and display, measured like our session.
TheirRun measureXfreerdp(const XrdpTestServer& server, const QStringList& extra) {
    TheirRun run;
    QProcess xfreerdp;
    xfreerdp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xfreerdp.setStandardOutputFile(QProcess::nullDevice());
    xfreerdp.start("xfreerdp",
                   QStringList{QString("/v:127.0.0.1:%1").arg(server.port()), "/u:" + server.user(),
                               "/p:" + server.password(), "/cert:ignore", "/size:800x600",
                               "/bpp:32", "-grab-keyboard", "/log-level:ERROR"} +
                       extra);
    if (!xfreerdp.waitForStarted(10000)) {
        std::fprintf(stderr, "rdp_bench: xfreerdp does not start\n");
        return run;
    }
    // Connected: its first frame has arrived well within this.
    wait(warmUpMs + 2000);
    const qint64 pid = xfreerdp.processId();
    run.cpu = measureCpu([pid] { return processCpuSeconds(QString::number(pid)); });
    run.rss = residentMegabytes(pid);
    run.ok = xfreerdp.state() == QProcess::Running;
    xfreerdp.terminate();
    if (!xfreerdp.waitForFinished(10000)) {
        xfreerdp.kill();
        xfreerdp.waitForFinished();
    }
    if (!run.ok)
        std::fprintf(stderr, "rdp_bench: xfreerdp ended early\n");
    return run;
}

} // namespace

int main(int argc, char** argv) {
    // Our session draws on the same virtual display as xfreerdp does.
    XvfbDisplay display;
    if (!display.running()) {
        std::fprintf(stderr, "rdp_bench: Xvfb does not start\n");
        return 1;
    }
    xServerPid = display.processId();
    qputenv("DISPLAY", display.name().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());

    int status = 1;
    {
        QApplication app(argc, argv);
        XrdpTestServer server("noise");
        if (!server.running()) {
            std::fprintf(stderr, "rdp_bench: no local xrdp: %s\n", qPrintable(server.failure()));
        } else {
            FreeRdpControl control;
            control.setCertificateQuestion(
                [](const CertificateInfo&) { return CertificateAnswer::AcceptOnce; });
            control.setServer("127.0.0.1");
            control.setRDPPort(server.port());
            control.setUserName(server.user());
            control.setClearTextPassword(server.password());
            control.setDesktopWidth(800);
            control.setDesktopHeight(600);
            control.resize(800, 600);
            control.show();
            control.Connect();
            if (!waitFor([&] { return control.Connected() == 1; }, 60000)) {
                std::fprintf(stderr, "rdp_bench: our session does not connect\n");
            } else {
                if (!control.writesFramesDirectly())
                    std::fprintf(stderr, "rdp_bench: frames go through Qt's painting here\n");
                wait(warmUpMs);
                QMap<QString, double> threadsBefore = threadCpu();
                const Cpu ourCpu = measureCpu(ownCpuSeconds);
                if (qEnvironmentVariableIsSet("RDP_BENCH_THREADS")) {
                    const QMap<QString, double> threadsAfter = threadCpu();
                    for (auto it = threadsAfter.begin(); it != threadsAfter.end(); ++it)
                        std::fprintf(stderr, "thread %s: %.2f s\n", qPrintable(it.key()),
                                     it.value() - threadsBefore.value(it.key()));
                }
                const double ourRss = residentMegabytes(QCoreApplication::applicationPid());

                server.run("quiet");
                wait(warmUpMs);
                const double idleCpu = measureCpu(ownCpuSeconds).client;
                server.run("noisy");

                // Half the size: the session thread scales the frames it writes.
                control.resize(400, 300);
                wait(warmUpMs);
                if (control.frameRect() != QRect(0, 0, 400, 300))
                    std::fprintf(stderr, "rdp_bench: the scaled window is not scaled\n");
                const Cpu ourScaledCpu = measureCpu(ownCpuSeconds);
                control.Disconnect();
                waitFor([&] { return !control.hasSession(); }, 30000);

                const TheirRun plain = measureXfreerdp(server, {});
                const TheirRun scaled = measureXfreerdp(server, {"/smart-sizing:400x300"});
                if (plain.ok && scaled.ok) {
                    std::printf("rdp session: cpu %.1f%% vs xfreerdp %.1f%% (ratio %.2f), rss "
                                "%.0f MB vs %.0f MB, idle cpu %.2f%%\n",
                                ourCpu.client, plain.cpu.client,
                                ratio(ourCpu.client, plain.cpu.client), ourRss, plain.rss, idleCpu);
                    std::printf("rdp scaled session: cpu %.1f%% vs xfreerdp /smart-sizing %.1f%% "
                                "(ratio %.2f)\n",
                                ourScaledCpu.client, scaled.cpu.client,
                                ratio(ourScaledCpu.client, scaled.cpu.client));
                    std::printf("with the X server: cpu %.1f%% vs %.1f%% (ratio %.2f), scaled "
                                "%.1f%% vs %.1f%% (ratio %.2f)\n",
                                ourCpu.withXServer, plain.cpu.withXServer,
                                ratio(ourCpu.withXServer, plain.cpu.withXServer),
                                ourScaledCpu.withXServer, scaled.cpu.withXServer,
                                ratio(ourScaledCpu.withXServer, scaled.cpu.withXServer));
                    status = 0;
                }
            }
        }
    }
    return status;
}
