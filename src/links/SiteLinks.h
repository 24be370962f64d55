#pragma once

#include <QString>
#include <QUrl>

// The maker's two sites. Everything the program opens or loads from the outside is built on
// these two roots; tests pass roots of their own (a local HTTP server).
struct SiteLinks {
    QUrl webSite;   // help page, update file, share pages
    QUrl forumSite; // advert banner

    static SiteLinks defaults();

    QUrl helpPage() const;                     // web site + "/help"
    QUrl updateFile() const;                   // web site + "/files/updates/update.inf"
    QUrl sharePage(const QString& site) const; // web site + "/share2/go.php?site=<site>"
    QUrl moreSharing() const;                  // web site + "/share2"
    QUrl advertPage() const;                   // forum site + "/my_softad/"
};

inline constexpr const char* kWebSiteUrl = "http://www.velmora.example";
inline constexpr const char* kForumSiteUrl = "http://bbs.velmora.example";
