#pragma once

#include "RdpFileLauncher.h"
#include "SiteLinks.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QApplication;
class TFormMain;

// The program's start, in order: the command line's --help and --version, application directory
// and title, the catalogue's folder, the embedded browser's switches, the application object,
// the shell window, the manager window, the shown shell, the connection files of the command
// line, the message loop.
class AppEntry {
public:
    // Creates the manager window hidden, as an ordinary top-level window, with its catalogue in
    // catalogueDir (ending with '/').
    using ManagerFactory = std::function<std::unique_ptr<QWidget>(const QString& catalogueDir,
                                                                  const SiteLinks& sites)>;
    // Called once the shell is on screen (the startup benchmark listens here).
    using ShownHook = std::function<void(TFormMain& shell)>;

    // Chromium switches that keep the embedded browser from making connections of its own and
    // have it draw without a GPU. The sandbox cannot run as root, so only then is it switched
    // off.
    static QByteArray chromiumFlags(const QByteArray& inherited, bool runningAsRoot);
    // The environment variables (name, value) that have Qt draw the web views in software and
    // load no OpenGL driver at all; variables the user has set are left out.
    static QList<QPair<QByteArray, QByteArray>>
    softwareRendering(const QProcessEnvironment& inherited);
    // Before the application object exists: browser switches, rendering and shared GL contexts.
    static void prepareBrowserEngine();
    // Once the application object exists, before the browser starts: without an OpenGL context
    // to share (no OpenGL on the display, the offscreen platform) the browser is told to draw
    // without the GPU, as it would fall back to doing anyway, only with a warning.
    static void fitBrowserEngineToDisplay();
    // The application object as the program makes it, with both steps above around it and
    // Qt's own texts in Chinese; the benchmarks start the same way.
    static std::unique_ptr<QApplication> createApplication(int& argc, char** argv);

    // The folder of SvrList.json, decided once (CatalogueLocation) and, when it is the user's
    // data folder, created.
    static QString catalogueDirectory();

    // The shell, then the manager handed to it; nothing is shown yet.
    static std::unique_ptr<TFormMain> createWindows(const SiteLinks& sites,
                                                    const ManagerFactory& makeManager);

    // The manager window of the shipped program; its status bar names the catalogue file when
    // that is not the one beside the program.
    static std::unique_ptr<QWidget> createManagerWindow(const QString& catalogueDir,
                                                        const SiteLinks& sites);

    // Opens each connection file through the manager window once the message loop runs. The
    // launcher keeps the records of the windows and goes after the shell; nullptr when there is
    // nothing to open or the manager cannot open connections (said on stderr).
    static std::unique_ptr<RdpFileLauncher> openFiles(TFormMain& shell, const QStringList& files,
                                                      const RdpFileLauncher::Hooks& hooks);

    // The whole start; returns the program's exit code. The connection files of the command
    // line are opened through the manager window, which must be a ConnectionOwner. Tests give
    // sites of their own.
    static int run(int argc, char** argv, const ManagerFactory& makeManager,
                   const ShownHook& shown = {}, const SiteLinks& sites = SiteLinks::defaults(),
                   const RdpFileLauncher::Hooks& launch = {});
};
