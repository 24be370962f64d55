// Memory of the whole program on a virtual display of its own, driven as a user would: the
// shell with its help tab and the manager with its banner (both served by a local HTTP
// server), then connections opened with F3 against the local xrdp and closed again.
//
//   at rest         proportional memory (PSS) of this process and its web-engine processes,
//                   with the help page and the banner loaded and nothing else open;
//   per session     growth of this process's resident memory with several sessions open (the
//                   "noise" session: a terminal printing a line every 20 ms), per session;
//   per closed window  growth of this process's resident memory over 50 open/connect/close
//                   cycles after the first one (through one shared session), per window.
//
// Prints: memory: at rest X MB PSS (tree), per session Y MB, per closed window Z MB (50 cycles)
// and a breakdown on stderr. Needs root (xrdp), Xvfb and the program's web engine.
//
// MEMORY_BENCH_AT_REST=1 stops after the first figure (to try the web engine's switches, which
// QTWEBENGINE_CHROMIUM_FLAGS adds to); MEMORY_BENCH_SESSIONS=N opens N sessions (4);
// MEMORY_BENCH_CYCLES=1 prints the process's size after every closed window;
// MEMORY_BENCH_SCREENSHOT=PATH saves the screen at rest as an image.
#include "AdvertBanner.h"
#include "AppEntry.h"
#include "EventWait.h"
#include "FreeRdpControl.h"
#include "LocalHttpServer.h"
#include "MessageBoxAnswerer.h"
#include "TFormMain.h"
#include "TfrmClient.h"
#include "TfrmMain.h"
#include "XrdpTestServer.h"
#include "XvfbDisplay.h"

#include "JsonValue.h"
#include "ServerTree.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <unordered_set>
#include <vector>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace {

constexpr int cycles = 50;
constexpr int settleMs = 3000;
const QColor sessionBackground(0x3a, 0x6e, 0xa5);

int sessionsToOpen() {
    const int wanted = qEnvironmentVariableIntValue("MEMORY_BENCH_SESSIONS");
    return wanted > 0 ? wanted : 4;
}

// A figure of /proc/PID/smaps_rollup ("Pss", "Rss"), in MB; 0 when the process is gone.
double rollupMegabytes(qint64 pid, const QByteArray& field) {
    QFile rollup(QString("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = field + ':';
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Proportional: a page shared with other processes counts by its share. Right for the whole
// tree, but it moves when other programs map the same libraries.
double pssMegabytes(qint64 pid) {
    return rollupMegabytes(pid, "Pss");
}

// The web engine's helper processes among this process's descendants (not the Xvfb that the
// benchmark itself started).
std::vector<qint64> webEngineProcesses() {
    std::vector<qint64> found;
    std::vector<qint64> parents = {QCoreApplication::applicationPid()};
    const QStringList all = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    while (!parents.empty()) {
        const qint64 parent = parents.back();
        parents.pop_back();
        for (const QString& entry : all) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric)
                continue;
            QFile stat("/proc/" + entry + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.value(1).toLongLong() != parent)
                continue;
            parents.push_back(pid);
            if (text.contains("(QtWebEngineProc"))
                found.push_back(pid);
        }
    }
    return found;
}

// Growth of the program's own process is measured resident: what other programs map does
// not move it.
double ownRss() {
    return rollupMegabytes(QCoreApplication::applicationPid(), "Rss");
}

// The physical pages that the processes have resident, each page counted once however many of
// them map it. Unlike PSS it does not fall when other programs on the machine map the same
// libraries, and it is never below the processes' summed PSS: a bound that holds on a busy
// machine too.
double distinctResidentMegabytes(const std::vector<qint64>& pids) {
    std::unordered_set<std::uint64_t> frames;
    for (qint64 pid : pids) {
        QFile smaps(QString("/proc/%1/smaps").arg(pid));
        QFile pagemap(QString("/proc/%1/pagemap").arg(pid));
        if (!smaps.open(QIODevice::ReadOnly) || !pagemap.open(QIODevice::ReadOnly))
            continue;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::vector<std::uint64_t> entries;
        for (const QByteArray& line : smaps.readAll().split('\n')) {
            if (!line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                line.contains('-') && line.indexOf('-') < line.indexOf(' ')) {
                const QByteArray range = line.left(line.indexOf(' '));
                start = range.left(range.indexOf('-')).toULongLong(nullptr, 16);
                end = range.mid(range.indexOf('-') + 1).toULongLong(nullptr, 16);
            } else if (line.startsWith("Rss:") && line.mid(4).trimmed().split(' ')[0] != "0") {
                // Only ranges with resident pages: some are reserved by the gigabyte.
                const std::uint64_t pages = (end - start) / 4096;
                entries.resize(pages);
                if (!pagemap.seek(qint64(start / 4096 * 8)) ||
                    pagemap.read(reinterpret_cast<char*>(entries.data()), qint64(pages * 8)) !=
                        qint64(pages * 8))
                    continue;
                for (std::uint64_t entry : entries) {
                    // Present, not swapped: the frame number is in the low 55 bits.
                    if (entry >> 63)
                        frames.insert(entry & ((std::uint64_t(1) << 55) - 1));
                }
            }
        }
    }
    return double(frames.size()) * 4096.0 / (1024.0 * 1024.0);
}

// Processes of the web engine that are not in tree: other programs' browsers.
int otherWebEngineProcesses(const std::vector<qint64>& tree) {
    int count = 0;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/" + entry + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QtWebEngineProc") &&
            std::find(tree.begin(), tree.end(), entry.toLongLong()) == tree.end())
            ++count;
    }
    return count;
}

// The C library's malloc arenas in this process (-1 where it cannot tell): every arena keeps
// the free memory at its end, which only an arena's own frees give back.
int mallocArenas() {
#if defined(__GLIBC__)
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream)
        return -1;
    malloc_info(0, stream);
    std::fclose(stream);
    const int count = QByteArray(text, qsizetype(size)).count("<heap nr=");
    std::free(text);
    return count;
#else
    return -1;
#endif
}

double treePss(bool report) {
    const double own = pssMegabytes(QCoreApplication::applicationPid());
    double total = own;
    if (report)
        std::fprintf(stderr, "  main process %.1f MB (resident %.1f MB, %d malloc arenas)\n", own,
                     ownRss(), mallocArenas());
    for (qint64 pid : webEngineProcesses()) {
        const double pss = pssMegabytes(pid);
        total += pss;
        if (report) {
            QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
            cmdline.open(QIODevice::ReadOnly);
            QByteArray type = cmdline.readAll();
            type = type.mid(type.indexOf("--type="), 40).split('\0').value(0);
            std::fprintf(stderr, "  %lld %s %.1f MB\n", pid, type.constData(), pss);
        }
    }
    if (report) {
        std::vector<qint64> tree = webEngineProcesses();
        tree.push_back(QCoreApplication::applicationPid());
        std::fprintf(stderr, "  whole tree %.1f MB PSS, %.1f MB in distinct resident pages\n",
                     total, distinctResidentMegabytes(tree));
        const int others = otherWebEngineProcesses(tree);
        if (others > 0)
            std::fprintf(stderr,
                         "  (%d web-engine processes of other programs share libraries with "
                         "these: PSS is lower than it would be alone)\n",
                         others);
    }
    return total;
}

// The message boxes shown but the certificate questions (every question names the certificate,
// "证书"): none is expected.
QStringList unexpected(const MessageBoxAnswerer& boxes) {
    QStringList texts;
    for (const QString& text : boxes.texts) {
        if (!text.contains(QStringLiteral("证书")))
            texts << text;
    }
    return texts;
}

// One server; the benchmark points it at each test server in turn.
const QByteArray catalogue = "\xEF\xBB\xBF{\r\n  \"bench\":[\r\n    {\r\n"
                             "      \"server\":\"127.0.0.1\",\r\n      \"port\":3389,\r\n"
                             "      \"user\":\"\",\r\n      \"password\":\"\",\r\n"
                             "      \"width\":800,\r\n      \"height\":600,\r\n"
                             "      \"fullscreen\":false,\r\n      \"colordeepth\":32,\r\n"
                             "      \"description\":\"xrdp\"\r\n    }\r\n  ]\r\n}";

const QByteArray helpPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>help</title>
<style>body{font-family:sans-serif;margin:2em} h1{color:#3060a0} td{padding:4px 12px}</style>
</head><body><h1>Kestrane 帮助</h1><p>在左侧选择服务器, 按 F3 连接。</p>
<table><tr><td>F3</td><td>连接</td></tr><tr><td>Ctrl+N</td><td>添加</td></tr>
<tr><td>Ctrl+D</td><td>删除</td></tr></table>
<script>document.body.appendChild(document.createTextNode(new Date().getFullYear()));</script>
</body></html>)";

const QByteArray advertPage =
    R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>advert</title>
<style>body{margin:0;background:linear-gradient(90deg,#fd8,#f94);font:bold 20px sans-serif}
a{display:block;width:468px;height:60px;line-height:60px;text-align:center;color:#333}</style>
</head><body><a href="/">Velmora 论坛</a></body></html>)";

// Only one test server runs on this machine at a time; another one may keep it busy for a while.
std::unique_ptr<XrdpTestServer> startServer(const QString& mode) {
    std::unique_ptr<XrdpTestServer> server;
    for (int attempt = 0; attempt < 5; ++attempt) {
        server = std::make_unique<XrdpTestServer>(mode);
        if (server->running() || server->unavailable())
            break;
    }
    if (!server->running())
        std::fprintf(stderr, "memory_bench: no local xrdp: %s\n", qPrintable(server->failure()));
    return server;
}

class Bench {
public:
    Bench(TFormMain& shell, TfrmMain& manager) : shell_(shell), manager_(manager) {}

    bool pagesLoaded() const {
        return shell_.WebBrowser1->title() == QStringLiteral("help") &&
               manager_.EmbeddedWB1->title() == QStringLiteral("advert");
    }

    // The server's row in the tree as shown.
    QModelIndex serverRow() const {
        const QAbstractItemModel* shown = manager_.lstSvr->model();
        return shown->index(0, 0, shown->index(0, 0));
    }

    // The server record now names another server (as the editor would change it).
    void pointAt(const XrdpTestServer& server) {
        const auto* filter = qobject_cast<const QAbstractProxyModel*>(manager_.lstSvr->model());
        JsonValue* record =
            manager_.nodeValue(filter ? filter->mapToSource(serverRow()) : serverRow());
        record->forcePath("port")->setInteger(server.port());
        record->forcePath("user")->setString(server.user().toStdString());
        record->forcePath("password")->setString(server.password().toStdString());
    }

    // Selects the server and presses F3, as a user does; the new window, or null.
    TfrmClient* pressConnect() {
        // The command's shortcut belongs to the shell's window: it must have the keyboard.
        shell_.activateWindow();
        (void)QTest::qWaitForWindowActive(&shell_);
        manager_.lstSvr->setFocus();
        manager_.lstSvr->setCurrentIndex(serverRow());
        const auto before = manager_.openClients().size();
        QTest::keyClick(manager_.lstSvr, Qt::Key_F3);
        if (manager_.openClients().size() != before + 1) {
            std::fprintf(stderr, "memory_bench: F3 opens no window (command %s, shell %s)\n",
                         manager_.actConnect->isEnabled() ? "enabled" : "disabled",
                         shell_.isActiveWindow() ? "active" : "not active");
            return nullptr;
        }
        return manager_.openClients().back();
    }

    static FreeRdpControl* controlOf(TfrmClient* window) {
        return static_cast<FreeRdpControl*>(window->msrdpclnt1);
    }

    static bool showsDesktop(TfrmClient* window) {
        FreeRdpControl* control = controlOf(window);
        return control->Connected() == 1 &&
               control->grab(QRect(600, 400, 1, 1)).toImage().pixelColor(0, 0) == sessionBackground;
    }

    // F3, then wait for the remote desktop; false when it never shows.
    bool openOne(std::vector<TfrmClient*>& opened) {
        TfrmClient* window = pressConnect();
        if (!window)
            return false;
        opened.push_back(window);
        // A window that closes itself reports why in a message box.
        waitFor([window] { return showsDesktop(window) || !window->isVisible(); }, 60000);
        return showsDesktop(window);
    }

    static bool closeAll(const std::vector<TfrmClient*>& windows) {
        for (TfrmClient* window : windows)
            window->close();
        return waitFor(
            [&windows] {
                for (TfrmClient* window : windows) {
                    if (controlOf(window)->hasSession())
                        return false;
                }
                return true;
            },
            30000);
    }

private:
    TFormMain& shell_;
    TfrmMain& manager_;
};

} // namespace

int main(int argc, char** argv) {
    XvfbDisplay display;
    if (!display.running()) {
        std::fprintf(stderr, "memory_bench: Xvfb does not start\n");
        return 1;
    }
    qputenv("DISPLAY", display.name().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    const QString appDir = home.path() + '/';

    // The program's own start (AppEntry::run), with the sites and the catalogue's folder
    // pointed at this machine.
    AppEntry::prepareBrowserEngine();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));

    LocalHttpServer http;
    if (!http.start())
        return 1;
    http.setPage("/help", helpPage);
    http.setPage("/my_softad/", advertPage);
    const QUrl root = http.url(QString());
    const SiteLinks sites{root, root};

    QFile file(appDir + "SvrList.json");
    if (!file.open(QIODevice::WriteOnly) || file.write(catalogue) < 0)
        return 1;
    file.close();

    std::unique_ptr<TFormMain> shell =
        AppEntry::createWindows(sites, [&appDir](const QString&, const SiteLinks& given) {
            return AppEntry::createManagerWindow(appDir, given);
        });
    auto* manager = qobject_cast<TfrmMain*>(shell->managerWindow());
    if (!manager) {
        std::fprintf(stderr, "memory_bench: the manager window is not the program's\n");
        return 1;
    }
    shell->show();
    Bench bench(*shell, *manager);
    // Certificates are accepted for good, as a user would after the first question.
    MessageBoxAnswerer boxes;
    boxes.buttonText = QStringLiteral("永久接受(&A)");

    if (!waitFor([&] { return bench.pagesLoaded(); }, 60000)) {
        std::fprintf(stderr, "memory_bench: the help page or the banner does not load\n");
        return 1;
    }
    wait(settleMs * 2);
    // The process's own size first: the report below allocates memory of its own.
    const double ownAtRest = ownRss();
    std::fprintf(stderr, "at rest:\n");
    const double atRest = treePss(true);
    if (const QString shot = qEnvironmentVariable("MEMORY_BENCH_SCREENSHOT"); !shot.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
    if (qEnvironmentVariableIsSet("MEMORY_BENCH_AT_REST")) {
        std::printf("memory: at rest %.0f MB PSS (tree)\n", atRest);
        return 0;
    }

    // Several sessions at once, each with a session of its own on the server.
    std::unique_ptr<XrdpTestServer> noise = startServer("noise");
    if (!noise->running())
        return 1;
    bench.pointAt(*noise);
    const int sessions = sessionsToOpen();
    std::vector<TfrmClient*> opened;
    // A connection that the busy server turns down is closed and made again, a few times.
    for (int i = 0, refused = 0; i < sessions;) {
        const std::size_t before = opened.size();
        if (bench.openOne(opened) && unexpected(boxes).isEmpty()) {
            ++i;
            continue;
        }
        std::fprintf(stderr, "memory_bench: session %d does not show its desktop %s\n", i + 1,
                     qPrintable(unexpected(boxes).join(" / ")));
        boxes.texts.clear();
        if (opened.size() > before) {
            if (!Bench::closeAll({opened.back()}))
                return 1;
            opened.pop_back();
        }
        if (++refused > 3)
            return 1;
        wait(settleMs);
    }
    wait(settleMs);
    const double ownWithSessions = ownRss();
    std::fprintf(stderr, "%d sessions open:\n", sessions);
    treePss(true);
    const double perSession = (ownWithSessions - ownAtRest) / sessions;
    if (!Bench::closeAll(opened)) {
        std::fprintf(stderr, "memory_bench: sessions do not end\n");
        return 1;
    }
    noise.reset();

    // Open, connect, close, again and again, through one session that each connection takes
    // over.
    std::unique_ptr<XrdpTestServer> shared = startServer("shared");
    if (!shared->running())
        return 1;
    bench.pointAt(*shared);
    // Now and then the server turns a connection down while it still lets go of the one before:
    // that window is closed all the same and counts, and the cycle is made again.
    double afterFirst = 0;
    int closed = 0;
    int refused = 0;
    for (int cycle = 0; cycle <= cycles;) {
        std::vector<TfrmClient*> one;
        const bool shown = bench.openOne(one);
        if (!Bench::closeAll(one)) {
            std::fprintf(stderr, "memory_bench: a connection window does not close\n");
            return 1;
        }
        if (!shown) {
            std::fprintf(stderr, "memory_bench: a connection is turned down: %s\n",
                         qPrintable(unexpected(boxes).join(" / ")));
            boxes.texts.clear();
            if (++refused > 5)
                return 1;
        } else {
            ++cycle;
        }
        wait(200);
        if (closed++ == 0) {
            wait(settleMs);
            afterFirst = ownRss();
        }
        if (qEnvironmentVariableIsSet("MEMORY_BENCH_CYCLES"))
            std::fprintf(stderr, "window %d: %.1f MB\n", closed, ownRss());
    }
    wait(settleMs);
    const double ownAtEnd = ownRss();
    std::fprintf(stderr, "after %d windows:\n", closed);
    treePss(true);
    const double perClosed = (ownAtEnd - afterFirst) / (closed - 1);
    std::fprintf(stderr,
                 "main process resident: %.1f MB at rest, %.1f MB with %d sessions, %.1f MB "
                 "after the first window closed, %.1f MB after %d more (%d turned down)\n",
                 ownAtRest, ownWithSessions, sessions, afterFirst, ownAtEnd, closed - 1, refused);

    std::printf("memory: at rest %.0f MB PSS (tree), per session %.1f MB, per closed window %.2f "
                "MB (%d cycles)\n",
                atRest, perSession, perClosed, cycles);
    shell.reset();
    return 0;
}
