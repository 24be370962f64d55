#pragma once

#include "LinkOpener.h"
#include "SiteLinks.h"
#include "UpdateControlFile.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

// The update check run once while the manager window is being created, before anything is on
// screen. It fetches the control file (see UpdateControlFile) and, when a newer release than
// ours is announced, asks whether to open its download page in the browser. Nothing is ever
// downloaded or run: a release is installed by the user from that page.
//
// The check blocks its caller for at most kTimeLimit; a machine without network, a server that
// never answers or a bad file make it return quietly, and start-up goes on.
class UpdateCheck {
public:
    static constexpr const char* kCurrentVersion = "1.91";
    static constexpr const char* kUserAgent = "TWebUpdate";
    // Well below the five seconds a user may wait at start for a check that cannot succeed, so
    // that the rest of the start-up still fits in the time a user expects.
    static constexpr std::chrono::milliseconds kTimeLimit{3000};

    enum class Outcome {
        UpToDate,      // the file announces our version or an older one
        NewerDeclined, // a newer release, and the user did not want its page
        NewerOpened,   // a newer release, and its download page was handed to the opener
        BadFile,       // the file arrived but is malformed
        NotReached,    // name unknown, refused, HTTP error, file too large...
        TimedOut,      // no complete answer within kTimeLimit
    };

    // Asks the user whether to open the download page of the announced release.
    using AskFunction = std::function<bool(const UpdateControlFile& announced)>;

    UpdateCheck(const SiteLinks& links, const LinkOpener& opener, QWidget* dialogParent = nullptr);

    // Replaces the question box (tests answer it themselves).
    void setAsk(AskFunction ask);

    // Runs the whole check and returns when it is over. Runs a local event loop that takes no
    // user input while it waits for the server.
    Outcome DoUpdate();

    // The question box used unless setAsk() replaced it.
    static bool askWithMessageBox(const UpdateControlFile& announced, QWidget* parent);

    static QVersionNumber currentVersion();

private:
    SiteLinks m_links;
    LinkOpener m_opener;
    QPointer<QWidget> m_dialogParent;
    AskFunction m_ask;
};
