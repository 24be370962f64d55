#pragma once

#include <QIcon>
#include <QPixmap>

// The small pictures of the share icons and site buttons, drawn by the program itself.
namespace LinkIcons {

constexpr int kSize = 16;

QPixmap weibo();
QPixmap tencentWeibo();
QPixmap qzone();
QPixmap douban();
QIcon webSite();
QIcon forumSite();

} // namespace LinkIcons
