#include "AdvertBannerPage.h"

#include <QWebEngineNewWindowRequest>

AdvertBannerPage::AdvertBannerPage(QWebEngineProfile* profile, const LinkOpener& opener,
                                   QObject* parent)
    : QWebEnginePage(profile, parent), m_opener(opener) {
    // Not opening the request in a page of ours refuses the window; the browser gets the link.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { openOutside(request.requestedUrl()); });
}

bool AdvertBannerPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool) {
    if (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted) {
        openOutside(url);
        return false;
    }
    return true;
}

void AdvertBannerPage::openOutside(const QUrl& url) const {
    // An advert may only send the user to a web page, never to a local file or a program.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        m_opener.open(url);
}
