#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The group name dialog: one line of text and an OK button; the close box cancels.
class TfrmGrpName : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGrpName(QWidget* owner);

    QLineEdit* edtGrp;
    QPushButton* btnOK;
};

// Shows name (all of it selected) for editing. After OK, name holds the field's text exactly as
// typed, possibly empty, and the result is true; otherwise name is unchanged.
bool EditGroupName(QWidget* owner, QString& name);
