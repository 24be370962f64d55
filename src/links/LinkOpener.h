#pragma once

#include <QUrl>

#include <functional>

// How the program hands a link to the outside world. By default the desktop's browser gets it;
// tests put a recorder in its place. A link that cannot be opened is not reported.
class LinkOpener {
public:
    using OpenFunction = std::function<void(const QUrl&)>;

    LinkOpener();
    explicit LinkOpener(OpenFunction open);

    void open(const QUrl& url) const;

private:
    OpenFunction m_open;
};
