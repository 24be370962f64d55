#pragma once

#include "SiteLinks.h"
#include "TBrowserEntry.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTimer;
class QToolButton;
class QWebEngineView;
class TBrowserPage;

// The program's main window: a small browser whose first page hosts the server manager window
// without a border, whose second page shows the maker's help page, and whose last page ("   +")
// opens a new blank tab when the user selects it. Closing it ends the program.
class TFormMain : public QWidget {
    Q_OBJECT
public:
    explicit TFormMain(const SiteLinks& sites, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The manager window, created as a hidden top-level window. The shell takes it over: it is
    // embedded in page 0 when the shell is first shown, asked first whenever the shell closes,
    // and destroyed before anything else of the shell.
    void setManagerWindow(QWidget* manager);
    QWidget* managerWindow() const { return m_Manager; }

    // The Yes/No question asked before a page may close its own tab; true means Yes.
    using QuestionBox =
        std::function<bool(QWidget* parent, const QString& caption, const QString& text)>;
    void setQuestionBox(QuestionBox ask) { m_Ask = std::move(ask); }
    // Milliseconds on a clock that never goes back; it times the double press on the tab strip.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_Clock = std::move(clock); }

    static const QString kClosingQuestion;
    static QString blankTabCaption(int position);

    // Browser tabs
    TBrowserEntry* GetActiveBrowser() const;
    // Opens a new tab in front of "   +" and makes it active; hands back the page that shows it
    // (nullptr once the shell is closing).
    TBrowserPage* AddBrowserTab(const QUrl& url = {});
    int pageTag(int index) const;
    const std::unordered_map<QString, std::unique_ptr<TBrowserEntry>>& browserList() const {
        return m_BrowserList;
    }
    bool existed() const { return m_Existed; }

    // Controls
    QWidget* PanelToolBar;
    QWidget* Panel1;
    QWidget* Panel2;
    QToolButton* SpeedButtonBack;
    QToolButton* SpeedButtonForward;
    QToolButton* SpeedButtonStop;
    QToolButton* SpeedButtonRefresh;
    QLineEdit* EditUrl;
    QTabWidget* PageControlMain;
    QWidget* TabSheetForm;
    QLabel* PanelMain;
    QWidget* TabSheetWeb;
    QWebEngineView* WebBrowser1;
    QWidget* TabSheetNew;
    QTimer* TimerCloseTab;

    // Handlers
    void PageControlMainChange(int index);
    void PageControlMainMouseDown();
    void TimerCloseTabTimer();
    TBrowserPage* WebBrowser1NewWindow2(TBrowserPage* requester);
    void WebBrowser1WindowClosing(QWebEngineView* browser, bool IsChildWindow);
    void SpeedButtonBackClick();
    void SpeedButtonForwardClick();
    void SpeedButtonStopClick();
    void SpeedButtonRefreshClick();
    void EditUrlKeyUp(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormKeyPress(int key);
    QWebEngineView* createBrowser(QWidget* sheet, bool silent);
    // Page control changes made here must not look like a user's choice.
    void selectPageByProgram(int index);
    void layoutControls();
    bool previewsKey(QObject* watched) const;

    SiteLinks m_Sites;
    QPointer<QWidget> m_Manager;
    bool m_ManagerClosed = false;
    bool m_Shown = false;
    int m_ProgramChanges = 0; // > 0 while the program itself changes the page control
    QuestionBox m_Ask;
    Clock m_Clock;

    bool m_Existed = false;
    std::unordered_map<QString, std::unique_ptr<TBrowserEntry>> m_BrowserList;
    int m_nBrowserTag = 1;
    int m_nOldActivePageIndex = 0;
    qint64 m_dtTabDouble = 0;
    int m_nCloseTabIndex = -1; // the page TimerCloseTab closes
};
