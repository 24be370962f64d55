#include "AppEntry.h"

#include "AppInfo.h"
#include "CatalogueLocation.h"
#include "CommandLine.h"
#include "ConnectionOwner.h"
#include "QtTranslations.h"
#include "TFormMain.h"

#include <QApplication>
#include <QList>
#include <QOpenGLContext>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#ifdef TARNWICK_WITH_MANAGER
#include "CataloguePathLabel.h"
#include "TfrmMain.h"

#include <QStatusBar>
#endif

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

QByteArray AppEntry::chromiumFlags(const QByteArray& inherited, bool runningAsRoot) {
    QList<QByteArray> flags = inherited.simplified().split(' ');
    flags.removeAll(QByteArray());
    const QList<QByteArray> wanted = {
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-domain-reliability",
        "--disable-sync",
        "--disable-breakpad",
        "--no-pings",
        "--no-first-run",
        "--disable-features=Translate,MediaRouter,OptimizationHints,AutofillServerCommunication",
        "--dns-prefetch-disable",
        // The pages we show need no GPU, and OpenGL would bring a GL driver into the main
        // process, about as big as the rest of the browser in it (see softwareRendering).
        "--disable-gpu",
    };
    for (const QByteArray& flag : wanted) {
        if (!flags.contains(flag))
            flags.append(flag);
    }
    if (runningAsRoot && !flags.contains("--no-sandbox"))
        flags.append("--no-sandbox");
    return flags.join(' ');
}

QList<QPair<QByteArray, QByteArray>>
AppEntry::softwareRendering(const QProcessEnvironment& inherited) {
    // Every web view draws through Qt Quick: its software renderer takes what Chromium drew
    // without a GPU. On X no OpenGL integration is loaded then, and with it no GL driver.
    const QList<QPair<QByteArray, QByteArray>> wanted = {
        {"QT_QUICK_BACKEND", "software"},
        {"QT_XCB_GL_INTEGRATION", "none"},
    };
    QList<QPair<QByteArray, QByteArray>> result;
    for (const auto& variable : wanted) {
        if (!inherited.contains(QString::fromLatin1(variable.first)))
            result.append(variable);
    }
    return result;
}

void AppEntry::prepareBrowserEngine() {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            chromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), geteuid() == 0));
    for (const auto& [name, value] : softwareRendering(QProcessEnvironment::systemEnvironment()))
        qputenv(name.constData(), value);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QString AppEntry::catalogueDirectory() {
    static const QString directory = [] {
        const CatalogueLocation::Choice choice = CatalogueLocation::choose(
            CatalogueLocation::inspect(AppInfo::current().directory.toStdString(),
                                       TARNWICK_INSTALL_BINDIR),
            CatalogueLocation::currentEnvironment());
        // A folder that cannot be made shows itself at the catalogue's first save, with the
        // system's reason.
        if (!choice.portable)
            CatalogueLocation::prepare(choice.directory);
        return QString::fromStdString(choice.directory);
    }();
    return directory;
}

void AppEntry::fitBrowserEngineToDisplay() {
    const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (shared && shared->isValid())
        return;
    QList<QByteArray> flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").simplified().split(' ');
    flags.removeAll(QByteArray());
    if (!flags.contains("--disable-gpu"))
        flags.append("--disable-gpu");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(' '));
}

std::unique_ptr<QApplication> AppEntry::createApplication(int& argc, char** argv) {
    prepareBrowserEngine();
    auto app = std::make_unique<QApplication>(argc, argv);
    // Without them the standard buttons read Yes and No; the program goes on all the same.
    QtTranslations::install(*app);
    fitBrowserEngineToDisplay();
    return app;
}

std::unique_ptr<TFormMain> AppEntry::createWindows(const SiteLinks& sites,
                                                   const ManagerFactory& makeManager) {
    auto shell = std::make_unique<TFormMain>(sites);
    if (makeManager) {
        std::unique_ptr<QWidget> manager = makeManager(catalogueDirectory(), sites);
        shell->setManagerWindow(manager.release());
    }
    return shell;
}

std::unique_ptr<QWidget> AppEntry::createManagerWindow(const QString& catalogueDir,
                                                       const SiteLinks& sites) {
#ifdef TARNWICK_WITH_MANAGER
    auto manager = std::make_unique<TfrmMain>(catalogueDir.toStdString(), sites);
    if (catalogueDir != AppInfo::current().directory)
        manager->stat1->addPermanentWidget(
            new CataloguePathLabel(catalogueDir + QStringLiteral("SvrList.json")));
    return manager;
#else
    // MANAGER WIRING: until the manager window library is part of the build, page 0 holds an
    // empty window in its place.
    Q_UNUSED(catalogueDir);
    Q_UNUSED(sites);
    return std::make_unique<QWidget>();
#endif
}

int AppEntry::run(int argc, char** argv, const ManagerFactory& makeManager, const ShownHook& shown,
                  const SiteLinks& givenSites, const RdpFileLauncher::Hooks& launch) {
    // Answered before anything else, without a display.
    const CommandLine early = CommandLine::parse(argumentsOf(argc, argv));
    if (early.action == CommandLine::Action::Help) {
        print(stdout, CommandLine::helpText(QStringLiteral("tarnwick")));
        return 0;
    }
    if (early.action == CommandLine::Action::Version) {
        print(stdout, CommandLine::versionText() + QLatin1Char('\n'));
        return 0;
    }
    const AppInfo& info = AppInfo::current(); // before any window, and never again
    const std::unique_ptr<QApplication> app = createApplication(argc, argv);
    // Qt has taken its own options (-platform, -display ...) out by now.
    const CommandLine command = CommandLine::parse(QCoreApplication::arguments().mid(1));
    if (command.action == CommandLine::Action::Error) {
        print(stderr, command.error + QStringLiteral("\n") +
                          QStringLiteral("用 tarnwick --help 查看用法。\n"));
        return 2;
    }
    QGuiApplication::setApplicationDisplayName(info.title);
    // The sites outlive both windows: the manager may keep a reference to them.
    const SiteLinks sites = givenSites;
    std::unique_ptr<TFormMain> shell = createWindows(sites, makeManager);
    shell->show();
    if (shown)
        shown(*shell);
    const std::unique_ptr<RdpFileLauncher> launcher = openFiles(*shell, command.files, launch);
    const int code = QApplication::exec();
    shell.reset(); // the manager window goes first, inside the shell's destruction
    return code;
}

std::unique_ptr<RdpFileLauncher> AppEntry::openFiles(TFormMain& shell, const QStringList& files,
                                                     const RdpFileLauncher::Hooks& hooks) {
    if (files.isEmpty())
        return nullptr;
    auto* owner = dynamic_cast<ConnectionOwner*>(shell.managerWindow());
    if (owner == nullptr) {
        print(stderr, QStringLiteral("没有管理窗口,无法打开连接文件。\n"));
        return nullptr;
    }
    auto launcher = std::make_unique<RdpFileLauncher>(owner, &shell, hooks);
    // Once the loop runs, so that the shell is on screen behind the windows.
    QTimer::singleShot(0, &shell, [opener = launcher.get(), files] {
        for (const QString& file : files)
            opener->open(file);
    });
    return launcher;
}
