#pragma once

#include "LinkOpener.h"

#include <QWebEnginePage>

// The page behind the advert banner: the banner shows only the advert itself; every link the
// user follows in it (a click, a form, a new window) goes to the browser, never into the program.
class AdvertBannerPage : public QWebEnginePage {
    Q_OBJECT
public:
    AdvertBannerPage(QWebEngineProfile* profile, const LinkOpener& opener, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void openOutside(const QUrl& url) const;

    LinkOpener m_opener;
};
