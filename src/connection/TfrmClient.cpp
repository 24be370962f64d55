#include "TfrmClient.h"

#include "TrimBlanks.h"

#include "ConnectionOwner.h"
#include "JsonValue.h"
#include "RdpClientControl.h"
#include "SessionMemory.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>
#include <stdexcept>

namespace {

// Record integers are 64-bit; the control takes 32-bit values.
int toInt32(std::int64_t value) {
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw std::range_error(std::to_string(value) + " 超出整数范围");
    return static_cast<int>(value);
}

struct ReasonText {
    int reason;
    const char* text;
};

constexpr ReasonText reasonTexts[] = {
    {0, "NoInfo."},
    {1, ""},
    {2, ""},
    {3, "ReasonServerIdleTimeout."},
    {4, "ReasonServerLogonTimeout."},
    {5, "ReasonReplacedByOtherConnection."},
    {6, "ReasonOutOfMemory."},
    {7, "ReasonServerDeniedConnection."},
    {256, "ReasonLicenseInternal."},
    {257, "ReasonLicenseNoLicenseServer."},
    {258, "ReasonLicenseNoLicense."},
    {259, "ReasonLicenseErrClientMsg."},
    {260, "ReasonLicenseHwidDoesntMatchLicense."},
    {261, "ReasonLicenseErrClientLicense."},
    {262, "ReasonLicenseCantFinishProtocol."},
    {263, "ReasonLicenseClientEndedProtocol."},
    {264, "ReasonLicenseErrClientEncryption."},
    {265, "ReasonLicenseCantUpgradeLicense."},
    {266, "ReasonLicenseNoRemoteConnections."},
    {4096, "ReasonProtocolRangeStart."},
    {32767, "ReasonProtocolRangeEnd."},
};

} // namespace

const QString TfrmClient::formCaption = QStringLiteral("Remote Desktop");
const QString TfrmClient::connectingText = QStringLiteral("Velmora 提醒您:正在连接.....");
const QString TfrmClient::checkSettingsText = QStringLiteral("失败,请检查设置");

QString TfrmClient::disconnectText(int discReason) {
    for (const ReasonText& row : reasonTexts) {
        if (row.reason == discReason)
            return QString::fromUtf8(row.text);
    }
    return QStringLiteral("已断开");
}

QString TfrmClient::trimmedMember(JsonValue* record, const char* name) {
    return QString::fromStdString(trimBlanks(record->forcePath(name)->asString()));
}

TfrmClient::TfrmClient(ConnectionOwner* AOwner, JsonValue* pvJson,
                       std::unique_ptr<RdpClientControl> control)
    : QWidget(nullptr) {
    // The program ends with its shell: a connection window, however many are open, does not
    // keep it running; it goes, disconnected, with the manager window that owns it.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The form as designed: client area 694 x 441, the control filling it.
    setWindowTitle(formCaption);
    resize(formClientWidth, formClientHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    msrdpclnt1 = control.release();
    layout->addWidget(msrdpclnt1);

    tmrTimeOut = new QTimer(this);
    tmrTimeOut->setInterval(timeOutMs);
    connect(tmrTimeOut, &QTimer::timeout, this, &TfrmClient::tmrTimeOutTimer);
    tmrTimeOut->start();

    connect(msrdpclnt1, &RdpClientControl::OnConnected, this, &TfrmClient::msrdpclnt1Connected);
    connect(msrdpclnt1, &RdpClientControl::OnDisconnected, this,
            &TfrmClient::msrdpclnt1Disconnected);
    connect(msrdpclnt1, &RdpClientControl::OnLeaveFullScreenMode, this,
            &TfrmClient::msrdpclnt1LeaveFullScreenMode);
    connect(msrdpclnt1, &RdpClientControl::OnFatalError, this, &TfrmClient::msrdpclnt1FatalError);
    connect(msrdpclnt1, &RdpClientControl::OnWarning, this, &TfrmClient::msrdpclnt1Warning);
    connect(msrdpclnt1, &RdpClientControl::OnLogonError, this, &TfrmClient::msrdpclnt1LogonError);
    connect(msrdpclnt1, &RdpClientControl::OnUserNameAcquired, this,
            &TfrmClient::msrdpclnt1UserNameAcquired);

    LOwner = AOwner;
    LDisconnected = false;
    FQJson = pvJson;

    try {
        setUp();
    } catch (const std::exception& error) {
        // The set-up stops where it failed; without a connection the time-out closes the window.
        showMessage(QString::fromUtf8(error.what()));
    }
}

TfrmClient::~TfrmClient() = default;

void TfrmClient::setUp() {
    msrdpclnt1->setConnectingText(connectingText);
    msrdpclnt1->setServer(trimmedMember(FQJson, "server"));
    msrdpclnt1->setRDPPort(toInt32(FQJson->forcePath("port")->asInteger()));
    msrdpclnt1->setDomain(trimmedMember(FQJson, "domain"));
    msrdpclnt1->setUserName(trimmedMember(FQJson, "user"));
    msrdpclnt1->setClearTextPassword(trimmedMember(FQJson, "password"));

    FWidth_Old = frameGeometry().width();
    FHeight_Old = frameGeometry().height();
    // Until the window is first shown the window system has not told its frame: the sizes are
    // then those of the client area, and the frame is added when they are restored.
    frameKnownAtSetUp_ = frameGeometry().size() != size();

    if (FQJson->forcePath("fullscreen")->asBoolean()) {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        resize(screen);
        msrdpclnt1->setDesktopWidth(screen.width());
        msrdpclnt1->setDesktopHeight(screen.height());
        msrdpclnt1->setFullScreen(true);
    } else {
        const int width = toInt32(FQJson->forcePath("width")->asInteger());
        const int height = toInt32(FQJson->forcePath("height")->asInteger());
        resize(width, height);
        msrdpclnt1->setDesktopWidth(width);
        msrdpclnt1->setDesktopHeight(height);
    }

    msrdpclnt1->setKeyboardHookMode(1);

    // The colour depth chosen in the server editor; looked up without adding the member, so
    // that records which never had one stay as they are.
    if (const JsonValue* depth = FQJson->find("colordeepth")) {
        switch (depth->kind()) {
        case JsonValue::Kind::Integer:
        case JsonValue::Kind::String:
            try {
                const std::int64_t bits = depth->asInteger();
                if (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32)
                    msrdpclnt1->setColorDepth(static_cast<int>(bits));
            } catch (const JsonError&) {
                // Not a number: the control keeps its own depth.
            }
            break;
        default:
            break;
        }
    }

    msrdpclnt1->setCursor(Qt::WaitCursor);
    msrdpclnt1->Connect();
}

void TfrmClient::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok);
    box.exec();
}

void TfrmClient::msrdpclnt1Connected() {
    msrdpclnt1->setCursor(Qt::ArrowCursor);
}

void TfrmClient::msrdpclnt1Disconnected(int discReason) {
    releaseClosedWindow();
    if (LDisconnected)
        return;
    LDisconnected = true;
    tmrTimeOut->stop();
    const QString text = disconnectText(discReason);
    if (!isVisible())
        return;
    if (!text.isEmpty())
        showMessage(text);
    CloseForm();
}

void TfrmClient::msrdpclnt1FatalError(int) {
    showMessage(QStringLiteral("未知错误 请检查设置"));
    CloseForm();
}

void TfrmClient::msrdpclnt1Warning(int) {
    showMessage(checkSettingsText);
}

void TfrmClient::msrdpclnt1UserNameAcquired(const QString&) {
    showMessage(checkSettingsText);
}

void TfrmClient::msrdpclnt1LogonError(int) {}

void TfrmClient::msrdpclnt1LeaveFullScreenMode() {
    // Outer sizes: the frame is what the window system adds around the client area.
    const QSize frameExtra =
        frameKnownAtSetUp_ ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    resize(FWidth_Old - frameExtra.width(), height());
    resize(width(), FHeight_Old - frameExtra.height());
    move(x(), 10);
    move(10, y());
}

void TfrmClient::tmrTimeOutTimer() {
    tmrTimeOut->stop();
    if (LDisconnected)
        return;
    if (msrdpclnt1->Connected() != 0)
        return;
    LDisconnected = true;
    showMessage(QStringLiteral("连接超时"));
    CloseForm();
}

void TfrmClient::CloseForm() {
    tmrTimeOut->stop();
    close();
}

void TfrmClient::closeEvent(QCloseEvent* event) {
    try {
        FormClose();
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QGuiApplication::applicationDisplayName(),
                              QString::fromUtf8(error.what()));
    }
    // Hidden, not destroyed: the manager window keeps it until the program ends.
    event->accept();
    closed_ = true;
    // The window is hidden only once this returns.
    QMetaObject::invokeMethod(this, &TfrmClient::releaseClosedWindow, Qt::QueuedConnection);
}

void TfrmClient::releaseClosedWindow() {
    // A closed window is never shown again, yet it lives until the program ends: it gives back
    // its native windows and the backing store (the size of the desktop) once its connection
    // has ended and nothing can draw into them any more. Showing it would make them anew.
    if (!closed_ || isVisible() || !windowHandle() || msrdpclnt1->Connected() != 0)
        return;
    destroy();
    // Nothing of the session is left now; what it and the window freed goes to the system.
    SessionMemory::returnFreedPages();
}

void TfrmClient::FormClose() {
    if (!LDisconnected && msrdpclnt1 && msrdpclnt1->Connected() > 0) {
        LDisconnected = true;
        msrdpclnt1->Disconnect();
    }
    LOwner->RemoveOpenClnt(this);
}
