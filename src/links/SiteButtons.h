#pragma once

#include "LinkOpener.h"
#include "SiteLinks.h"

#include <QObject>

class QPushButton;

// The two buttons of the manager's right panel that open the web site and the forum site in
// the browser. The buttons are made as children of that panel, at their design places.
class SiteButtons : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kWebSiteCaption = "Velmora";
    static constexpr const char* kForumSiteCaption = "论坛";

    SiteButtons(const SiteLinks& links, const LinkOpener& opener, QWidget* pnlRight);

    QPushButton* cxButton1; // web site
    QPushButton* cxButton2; // forum site

public slots:
    void cxButton1Click();
    void cxButton2Click();

private:
    SiteLinks m_links;
    LinkOpener m_opener;
};
