#pragma once

#include "LinkOpener.h"
#include "SiteLinks.h"

#include <QWidget>

class QLabel;
class QToolButton;

// The share strip at the top right of the manager window: "分享到:", four share icons and the
// "更多..." link. Every one of them opens its page in the browser. The controls carry their
// design names as object names.
class ShareBar : public QWidget {
    Q_OBJECT
public:
    // Where the strip sits in the manager's top panel; the controls keep their design places.
    static constexpr QPoint kPlace{535, 98};

    ShareBar(const SiteLinks& links, const LinkOpener& opener, QWidget* pnlTop);

    QLabel* Label1;
    QToolButton* Image1; // weibo
    QToolButton* Image4; // tencentweibo
    QToolButton* Image2; // qzone
    QToolButton* Image3; // douban
    QLabel* HTMLabel1;   // " 更多..."

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void HTMLabel1LinkActivated();

private:
    QToolButton* makeIcon(const char* name, const QPixmap& picture, const QString& hint,
                          QPoint place);

    SiteLinks m_links;
    LinkOpener m_opener;
};
