// The server editor and the group name dialog.

#include "ManagerTestSupport.h"

#include "JsonValue.h"
#include "TfrmEdit.h"
#include "TfrmGrpName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <stdexcept>

namespace {

// Collects the record's member names in their stored order, so tests can check the order in which
// the editor writes members.
std::vector<std::string> memberNames(const JsonValue& record) {
    std::vector<std::string> names;
    for (const auto& child : record.children())
        names.push_back(child->name());
    return names;
}

// A record as the legacy import makes it, with a member the editor must leave alone.
void fillRecord(JsonValue& record) {
    // Members are added in this order, which puts "domain" at index 3. The edit test checks that
    // it stays at that index after saving.
    record.add("server")->setString("host");
    record.add("user")->setString("alice");
    record.add("port")->setInteger(3390);
    record.add("domain")->setString("CORP");
    record.add("password")->setString("secret");
    record.add("width")->setInteger(1280);
    record.add("height")->setInteger(1024);
    record.add("fullscreen")->setBoolean(false);
    record.add("colordeepth")->setInteger(16);
    record.add("description")->setString("备注");
}

// Flattens a value and all its children into name=text{...} form, so two records compare equal
// when every member's name, text and order match. Used to prove that nothing changed.
std::string dump(const JsonValue& value) {
    std::string text = value.name() + "=" + value.asString() + "{";
    for (const auto& child : value.children())
        text += dump(*child) + ",";
    return text + "}";
}

} // namespace

// Each test drives the editor or the group name dialog either directly or through EditServer and
// EditGroupName, answering the modal dialog with a handler queued by whenModal beforehand.
class TestManagerEditor : public QObject {
    Q_OBJECT

    MessageLog* messages = nullptr;

private slots:
    // Qt Test runs init before every test function and data row, so each one starts with an empty
    // message log.
    void init() { messages = new MessageLog; }
    void cleanup() {
        cancelPendingModals();
        delete messages;
    }

    // With an empty record and no group, the editor shows its designed defaults. After OK, all
    // nine members are written in a fixed order with typed values: fullscreen as a Boolean, and
    // description as a String even when empty.
    void addModeStartsFromTheDesignedValues() {
        JsonValue record;
        bool checked = false;
        whenModal<TfrmEdit>([&](TfrmEdit* d) {
            QCOMPARE(d->windowTitle(), QString::fromUtf8("添加新服务器"));
            QCOMPARE(d->edtSvr->text(), QString());
            QCOMPARE(d->edtPort->text(), QStringLiteral("3389"));
            QCOMPARE(d->edtUser->text(), QString());
            QCOMPARE(d->edtPwd->text(), QString());
            QCOMPARE(d->edtPwd->echoMode(), QLineEdit::Password);
            QCOMPARE(d->edtWidth->text(), QStringLiteral("1024"));
            QCOMPARE(d->edtHeight->text(), QStringLiteral("768"));
            QVERIFY(!d->chkFullScr->isChecked());
            QCOMPARE(d->cbbColors->count(), 5);
            QCOMPARE(d->cbbColors->currentText(), QStringLiteral("True Color (24 bit)"));
            QCOMPARE(d->edtDesc->text(), QString());
            QCOMPARE(d->tbcSett->currentIndex(), 0);
            QCOMPARE(d->tbcSett->tabText(1), QString::fromUtf8("显示设置"));
            QVERIFY(d->grpConn->isVisible());
            QVERIFY(!d->grpDisp->isVisible());
            QCOMPARE(d->btnOK->text(), QString::fromUtf8("确定(&O)"));
            checked = true;
            d->edtSvr->setText(QStringLiteral("srv"));
            d->btnOK->click();
        });
        QVERIFY(EditServer(nullptr, record, std::string(), messages->fn()));
        QVERIFY(checked);
        // The same member order as the record that the window's Add writes to the file.
        const std::vector<std::string> expected{"server",     "port",        "user",
                                                "password",   "width",       "height",
                                                "fullscreen", "colordeepth", "description"};
        QCOMPARE(memberNames(record), expected);
        QCOMPARE(record.memberText("server"), std::string("srv"));
        QCOMPARE(record.find("port")->asInteger(), 3389);
        QCOMPARE(record.find("width")->asInteger(), 1024);
        QCOMPARE(record.find("height")->asInteger(), 768);
        QCOMPARE(record.find("fullscreen")->kind(), JsonValue::Kind::Boolean);
        QCOMPARE(record.find("fullscreen")->asBoolean(), false);
        QCOMPARE(record.find("colordeepth")->asInteger(), 24);
        QCOMPARE(record.find("description")->kind(), JsonValue::Kind::String);
    }

    void editModeReadsTheRecord() {
        JsonValue record;
        fillRecord(record);
        whenModal<TfrmEdit>([](TfrmEdit* d) {
            QCOMPARE(d->windowTitle(), QString::fromUtf8("修改服务器设置"));
            QCOMPARE(d->edtSvr->text(), QStringLiteral("host"));
            QCOMPARE(d->edtPort->text(), QStringLiteral("3390"));
            QCOMPARE(d->edtUser->text(), QStringLiteral("alice"));
            QCOMPARE(d->edtPwd->text(), QStringLiteral("secret"));
            QCOMPARE(d->edtWidth->text(), QStringLiteral("1280"));
            QCOMPARE(d->edtHeight->text(), QStringLiteral("1024"));
            QVERIFY(!d->chkFullScr->isChecked());
            QCOMPARE(d->cbbColors->currentText(), QStringLiteral("High Color (16 bit)"));
            QCOMPARE(d->edtDesc->text(), QString::fromUtf8("备注"));
            // Index 4 of the five colour entries is written as 32, while the stored 16 was shown
            // as the High Color entry, so the combo index maps to a depth value and not to the
            // index itself.
            d->cbbColors->setCurrentIndex(4);
            d->btnOK->click();
        });
        QVERIFY(EditServer(nullptr, record, "g", messages->fn()));
        QCOMPARE(record.find("colordeepth")->asInteger(), 32);
        // The domain is neither shown nor written.
        QCOMPARE(record.memberText("domain"), std::string("CORP"));
        // The editor neither shows nor rewrites "domain", and saving leaves it at its original
        // position among the members.
        QCOMPARE(record.indexOf("domain"), 3);
    }

    void editModeDefaults_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("kind"); // 0 absent, 1 text "x", 2 null
        QTest::addColumn<QString>("field");
        QTest::newRow("port absent") << "port" << 0 << "3389";
        QTest::newRow("port not a number") << "port" << 1 << "3389";
        // A null port shows "0", while an absent port or text that is not a number shows the
        // default 3389.
        QTest::newRow("port null") << "port" << 2 << "0";
        QTest::newRow("width absent") << "width" << 0 << "1024";
        QTest::newRow("height absent") << "height" << 0 << "768";
        QTest::newRow("fullscreen absent") << "fullscreen" << 0 << "ticked";
        QTest::newRow("fullscreen not a boolean") << "fullscreen" << 1 << "ticked";
        QTest::newRow("colordeepth absent") << "colordeepth" << 0 << "none";
    }
    void editModeDefaults() {
        QFETCH(QString, member);
        QFETCH(int, kind);
        QFETCH(QString, field);
        JsonValue record;
        record.add("server")->setString("h");
        // Kind 0 adds nothing, so the member stays absent; only kinds 1 and 2 add it.
        if (kind == 1)
            record.add(member.toStdString())->setString("x");
        else if (kind == 2)
            record.add(member.toStdString())->setNull();
        QString shown;
        whenModal<TfrmEdit>([&](TfrmEdit* d) {
            if (member == "port")
                shown = d->edtPort->text();
            else if (member == "width")
                shown = d->edtWidth->text();
            else if (member == "height")
                shown = d->edtHeight->text();
            else if (member == "fullscreen")
                shown = d->chkFullScr->isChecked() ? "ticked" : "clear";
            else
                shown = d->cbbColors->currentIndex() < 0 ? "none" : d->cbbColors->currentText();
            d->btnOK->click();
        });
        QVERIFY(EditServer(nullptr, record, "g", messages->fn()));
        QCOMPARE(shown, field);
        // The ticked default for a missing or non-Boolean fullscreen is written back on OK as
        // true.
        if (member == "fullscreen")
            QCOMPARE(record.find("fullscreen")->asBoolean(), true);
    }

    // A depth of 12 matches none of the five entries. The combo box shows no selection, and OK
    // keeps the stored 12 instead of writing a default.
    void unknownColourDepthIsKept() {
        JsonValue record;
        record.add("server")->setString("h");
        record.add("colordeepth")->setInteger(12);
        whenModal<TfrmEdit>([](TfrmEdit* d) {
            QCOMPARE(d->cbbColors->currentIndex(), -1);
            d->btnOK->click();
        });
        QVERIFY(EditServer(nullptr, record, "g", messages->fn()));
        QCOMPARE(record.find("colordeepth")->asInteger(), 12);
    }

    void digitFilter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("digits") << "0123456789"
                                << "0123456789";
        QTest::newRow("letters dropped") << "1a2b-3 "
                                         << "123";
        // Only ASCII digits pass: the CJK character and the full-width five are both dropped,
        // leaving "46".
        QTest::newRow("wide characters dropped") << QString::fromUtf8("4中５6") << "46";
    }
    void digitFilter() {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        TfrmEdit editor(nullptr, messages->fn());
        editor.show();
        // Each numeric field gets the same input. Backspace then removes the last kept character,
        // so "123" becomes "12", which shows that editing keys still pass the filter.
        for (QLineEdit* field : {editor.edtPort, editor.edtWidth, editor.edtHeight}) {
            field->clear();
            typeText(field, typed);
            QCOMPARE(field->text(), result);
            QTest::keyClick(field, Qt::Key_Backspace);
            QCOMPARE(field->text(), result.chopped(1));
        }
        // The other fields take anything.
        typeText(editor.edtUser, typed);
        QCOMPARE(editor.edtUser->text(), typed);
    }

    void fullScreenDisablesTheSize() {
        TfrmEdit editor(nullptr, messages->fn());
        editor.show();
        QVERIFY(editor.edtWidth->isEnabled());
        editor.chkFullScr->setChecked(true);
        // Polls for up to a second, since the size fields may be disabled after setChecked
        // returns.
        QTRY_VERIFY_WITH_TIMEOUT(!editor.edtWidth->isEnabled() && !editor.edtHeight->isEnabled(),
                                 1000);
        editor.chkFullScr->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(editor.edtWidth->isEnabled() && editor.edtHeight->isEnabled(),
                                 1000);
    }

    void tabsSwitchTheGroups() {
        TfrmEdit editor(nullptr, messages->fn());
        editor.show();
        editor.tbcSett->setCurrentIndex(1);
        QVERIFY(!editor.grpConn->isVisible());
        QVERIFY(editor.grpDisp->isVisible());
        QVERIFY(editor.edtDesc->isVisible());
        editor.tbcSett->setCurrentIndex(0);
        QVERIFY(editor.grpConn->isVisible());
        QVERIFY(!editor.grpDisp->isVisible());
    }

    void emptyServerIsRefused() {
        TfrmEdit editor(nullptr, messages->fn());
        editor.show();
        // Tabs and blanks only count as an empty server, although blanks around a real server are
        // kept (see the next test).
        editor.edtSvr->setText(QStringLiteral("  \t "));
        editor.tbcSett->setCurrentIndex(1);
        editor.edtWidth->setFocus();
        editor.btnOK->click();
        QCOMPARE(messages->texts(), QStringList({QString::fromUtf8("服务器空,请添加")}));
        QVERIFY(editor.isVisible());
        // OK is refused: the dialog stays open with a Rejected result and returns to the first tab
        // with focus on the server field, so the missing value is in view.
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        QCOMPARE(editor.tbcSett->currentIndex(), 0);
        QVERIFY(editor.grpConn->isVisible());
        QVERIFY(!editor.grpDisp->isVisible());
        QCOMPARE(editor.focusWidget(), editor.edtSvr);
        // Cancel is never refused.
        editor.btnCancel->click();
        QVERIFY(!editor.isVisible());
        // Cancel shows no message of its own, so the refusal above is still the only message.
        QCOMPARE(messages->shown.size(), 1);
    }

    void blanksAreKeptExceptAroundTheUser() {
        JsonValue record;
        whenModal<TfrmEdit>([](TfrmEdit* d) {
            d->edtSvr->setText(QStringLiteral(" host "));
            // Only the user is trimmed, to "bob". The server and the password keep their
            // surrounding blanks.
            d->edtUser->setText(QStringLiteral("  bob \t"));
            d->edtPwd->setText(QStringLiteral(" pw "));
            d->btnOK->click();
        });
        QVERIFY(EditServer(nullptr, record, std::string(), messages->fn()));
        QCOMPARE(record.memberText("server"), std::string(" host "));
        QCOMPARE(record.memberText("user"), std::string("bob"));
        QCOMPARE(record.memberText("password"), std::string(" pw "));
    }

    void cancelLeavesTheRecordAlone() {
        JsonValue record;
        fillRecord(record);
        const std::string before = dump(record);
        whenModal<TfrmEdit>([](TfrmEdit* d) {
            d->edtSvr->setText(QStringLiteral("other"));
            d->btnCancel->click();
        });
        // Cancel makes EditServer return false and leaves every member of the record as it was.
        QVERIFY(!EditServer(nullptr, record, "g", messages->fn()));
        QCOMPARE(dump(record), before);
    }

    // Each row puts text in one numeric field that cannot be read as an integer: empty, too large,
    // letters set directly so the key filter never sees them, or a leading blank.
    void badNumberChangesNothing_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty port") << "port"
                                    << "";
        QTest::newRow("width too large") << "width"
                                         << "99999999999";
        QTest::newRow("pasted letters in height") << "height"
                                                  << "12a";
        QTest::newRow("height of blanks") << "height"
                                          << " 7";
    }
    void badNumberChangesNothing() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        JsonValue record;
        fillRecord(record);
        const std::string before = dump(record);
        whenModal<TfrmEdit>([&](TfrmEdit* d) {
            d->edtSvr->setText(QStringLiteral("changed"));
            d->edtUser->setText(QStringLiteral("changed"));
            QLineEdit* edit = field == "port"    ? d->edtPort
                              : field == "width" ? d->edtWidth
                                                 : d->edtHeight;
            edit->setText(text);
            // The server and user are also changed, to show that none of the valid fields is
            // written when one number fails.
            d->btnOK->click();
        });
        QString error;
        try {
            // EditServer throws instead of returning. If it returned, error would stay empty and
            // the comparison below would fail.
            EditServer(nullptr, record, "g", messages->fn());
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(error, QStringLiteral("'%1' is not a valid integer value").arg(text));
        // The record is unchanged, so every number is read before any member is written.
        QCOMPARE(dump(record), before);
    }

    void groupNameDialog() {
        QString name = QStringLiteral("old");
        whenModal<TfrmGrpName>([](TfrmGrpName* d) {
            QCOMPARE(d->windowTitle(), QString::fromUtf8("编辑"));
            QCOMPARE(d->edtGrp->selectedText(), QStringLiteral("old"));
            // The name is not trimmed: the trailing blank is kept both in the field and in the
            // returned name.
            typeText(d->edtGrp, QString::fromUtf8("新 "));
            QCOMPARE(d->edtGrp->text(), QString::fromUtf8("新 "));
            d->btnOK->click();
        });
        QVERIFY(EditGroupName(nullptr, name));
        QCOMPARE(name, QString::fromUtf8("新 "));

        whenModal<TfrmGrpName>([](TfrmGrpName* d) {
            d->edtGrp->clear();
            d->btnOK->click();
        });
        // An empty name is accepted: EditGroupName returns true and hands back an empty string,
        // leaving the caller to decide what an empty name means.
        QVERIFY(EditGroupName(nullptr, name));
        QCOMPARE(name, QString());

        name = QStringLiteral("kept");
        whenModal<TfrmGrpName>([](TfrmGrpName* d) {
            d->edtGrp->setText(QStringLiteral("typed"));
            d->close(); // the close box
        });
        // Closing with the close box returns false and leaves the name unchanged, even though text
        // was typed.
        QVERIFY(!EditGroupName(nullptr, name));
        QCOMPARE(name, QStringLiteral("kept"));
    }
};

QTEST_MAIN(TestManagerEditor)
#include "tst_manager_editor.moc"
