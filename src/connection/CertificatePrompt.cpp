/*
 * Builds the Chinese text of a certificate warning and shows it in a modal QMessageBox with three
 * buttons. describe() puts the host and port, the new certificate's subject, issuer and
 * fingerprint, and for a changed certificate the earlier one's details, into one string. ask()
 * runs the box and maps the clicked button to a CertificateAnswer.
 */
#include "CertificatePrompt.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

QString CertificatePrompt::describe(const CertificateInfo& info) {
    QString text;
    if (info.changed) {
        text = QStringLiteral("警告: 服务器 %1:%2 的证书已改变!\n"
                              "这可能是有人冒充该服务器, 也可能是服务器更换了证书。\n\n")
                   .arg(info.host)
                   .arg(info.port);
    } else {
        text = QStringLiteral("无法验证服务器 %1:%2 的证书。\n\n").arg(info.host).arg(info.port);
    }
    text += QStringLiteral("主题: %1\n颁发者: %2\n指纹: %3\n")
                .arg(info.subject, info.issuer, info.fingerprint);
    if (info.changed) {
        text += QStringLiteral("\n以前接受的证书:\n主题: %1\n颁发者: %2\n指纹: %3\n")
                    .arg(info.oldSubject, info.oldIssuer, info.oldFingerprint);
    }
    text += QStringLiteral("\n是否信任此证书并继续连接?");
    return text;
}

CertificateAnswer CertificatePrompt::ask(const CertificateInfo& info, QWidget* parent) {
    QMessageBox box(info.changed ? QMessageBox::Warning : QMessageBox::Question,
                    QGuiApplication::applicationDisplayName(), describe(info),
                    QMessageBox::NoButton, parent);
    // Each with a key of its own: Alt+A, Alt+O, Alt+R.
    QPushButton* always = box.addButton(QStringLiteral("永久接受(&A)"), QMessageBox::AcceptRole);
    QPushButton* once = box.addButton(QStringLiteral("仅本次接受(&O)"), QMessageBox::YesRole);
    QPushButton* reject = box.addButton(QStringLiteral("拒绝(&R)"), QMessageBox::RejectRole);
    box.setDefaultButton(reject);
    box.setEscapeButton(reject);
    box.exec();
    if (box.clickedButton() == always)
        return CertificateAnswer::AcceptPermanently;
    if (box.clickedButton() == once)
        return CertificateAnswer::AcceptOnce;
    // Every outcome other than the two accepting buttons, including a null clickedButton, ends as
    // Reject.
    return CertificateAnswer::Reject;
}
