#pragma once

#include <QWebEnginePage>

#include <functional>

// The page behind every browser of the shell. It hands new-window requests to the shell and
// remembers whether a script opened it. In silent mode its scripts raise no dialogs: alerts
// are dropped, confirms and prompts answer as if cancelled.
class TBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // Returns the page that shows the new window, or nullptr to refuse it.
    using NewWindowHandler = std::function<TBrowserPage*(TBrowserPage* requester)>;

    explicit TBrowserPage(QObject* parent = nullptr);

    void setSilent(bool silent) { m_Silent = silent; }
    bool silent() const { return m_Silent; }
    // True for a page made to show a window that a script of another page asked for.
    bool openedByScript() const { return m_OpenedByScript; }
    void setOpenedByScript(bool opened) { m_OpenedByScript = opened; }
    void setNewWindowHandler(NewWindowHandler handler) { m_NewWindow = std::move(handler); }
    // Dialogs that silent mode has kept from the user.
    int suppressedDialogs() const { return m_SuppressedDialogs; }

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;

private:
    NewWindowHandler m_NewWindow;
    bool m_Silent = false;
    bool m_OpenedByScript = false;
    int m_SuppressedDialogs = 0;
};
