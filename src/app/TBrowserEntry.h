#pragma once

#include <QPointer>
#include <QWebEngineView>
#include <QWidget>

// One browser tab in the shell's registry. The registry owns the entry; the browser and its page
// belong to the page control and go with the page.
struct TBrowserEntry {
    QPointer<QWebEngineView> Browser;
    QPointer<QWidget> TabSheet;
};
