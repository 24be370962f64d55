#pragma once

#include "MessageBoxes.h"

#include <QDialog>

#include <cstdint>
#include <string>

class JsonValue;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTimer;

// The server editor: one server record on two tabs, login settings and display settings.
class TfrmEdit : public QDialog {
    Q_OBJECT
public:
    // message shows the editor's refusal; nullptr uses a real message box.
    explicit TfrmEdit(QWidget* owner, MessageFn message = nullptr);
    ~TfrmEdit() override;

    // The colour-depth list: text shown and bits per pixel stored.
    struct ColourDepth {
        const char* text;
        int bits;
    };
    static const ColourDepth kColourDepths[5];
    static int colourIndexOf(std::int64_t bits); // -1 when no entry has that value

    // Fills the fields from a catalogue record (edit mode).
    void readRecord(JsonValue& record);
    // Checks the three numbers and only then writes every field into the record, so that a bad
    // number leaves the record as it was. Raises std::runtime_error on a bad number.
    void writeRecord(JsonValue& record) const;

    QTabBar* tbcSett;
    QGroupBox* grpConn;
    QGroupBox* grpDisp;
    QLineEdit* edtSvr;
    QLineEdit* edtPort;
    QLineEdit* edtUser;
    QLineEdit* edtPwd;
    QLineEdit* edtWidth;
    QLineEdit* edtHeight;
    QCheckBox* chkFullScr;
    QComboBox* cbbColors;
    QLineEdit* edtDesc;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QTimer* tmrUpdate;

    void FormCreate();
    void tbcSettChange();
    void tmrUpdateTimer();

    // The dialog closes with OK only when the server field holds more than blanks.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // edtHeightKeyPress: answers whether a typed text may enter a number field.
    static bool edtHeightKeyPress(const QString& typed);

    MessageFn message_;
};

// Runs the server editor on record. An empty groupName is add mode (designed values, caption
// "添加新服务器"); otherwise edit mode reads the record first. Returns true after OK, when the
// record has been written; false on cancel, with the record untouched. A bad number raises
// std::runtime_error and changes nothing.
bool EditServer(QWidget* owner, JsonValue& record, const std::string& groupName,
                const MessageFn& message = nullptr);
