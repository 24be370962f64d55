#pragma once

#include "LinkOpener.h"
#include "SiteLinks.h"

#include <QPointer>
#include <QWebEngineView>

class AdvertBannerPage;
class QWebEngineProfile;

// The advert banner at the top left of the manager window: 468 x 60, no scroll bars, no text
// selection, no context menu. Links followed in it open in the browser (see AdvertBannerPage).
// It uses a profile of its own that keeps nothing on disk.
class AdvertBanner : public QWebEngineView {
    Q_OBJECT
public:
    static constexpr QSize kSize{468, 60};
    static constexpr const char* kUserAgent = "ie14";

    AdvertBanner(const SiteLinks& links, const LinkOpener& opener, QWidget* parent);
    ~AdvertBanner() override;

    // Loads the advert page of the forum site; the page loads in the background.
    void Navigate();
    void Navigate(const QUrl& url);

private:
    SiteLinks m_links;
    QWebEngineProfile* m_profile;
    QPointer<AdvertBannerPage> m_page;
};
