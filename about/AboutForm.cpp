// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutForm.h"

#include "base/Pictures.h"
#include "base/Platform.h"
#include "base/ProgramInfo.h"
#include "ui_About.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QShowEvent>

// Builds the box at a fixed 476 by 330 with a background rendered at the screen's pixel ratio,
// fills the labels from ProgramInfo, styles them as links, and hooks each link label to
// eventFilter so a click or key opens its address.
TAboutForm::TAboutForm(QWidget* main, const QString& versionText, Shell* shell)
    : FixedDialog(main, true), m_ui(std::make_unique<Ui::TAboutForm>()), m_shell(shell)
{
    m_ui->setupUi(this);
    FixSize(476, 330);
    m_ui->imgBackground->setPixmap(
        Pictures::Render("about_background", {476, 330}, devicePixelRatioF()));

    // FormCreate
    m_ui->labProgramName->setText(QString::fromLatin1(ProgramInfo::ProductName));
    m_ui->labVersion->setText(QStringLiteral("Version ") + versionText);
    m_ui->labWebsite->setText(QString::fromLatin1(ProgramInfo::WebSite));
    // Label8, Label9 and Label10 take RelatedProducts entries 0, 1 and 2 in that order;
    // eventFilter opens addresses by the same index, so both places must change together.
    QLabel* related[3] = {m_ui->Label8, m_ui->Label9, m_ui->Label10};
    for (int i = 0; i < 3; ++i) {
        related[i]->setText(QString::fromLatin1(ProgramInfo::RelatedProducts[i].name));
        related[i]->setToolTip(QString::fromLatin1(ProgramInfo::RelatedProducts[i].address));
    }

    QFont name(QStringLiteral("Verdana"));
    name.setPixelSize(24);
    name.setBold(true);
    name.setItalic(true);
    m_ui->labProgramName->setFont(name);
    // The skin's style sheet sets every widget's size: this one names its own.
    m_ui->labProgramName->setStyleSheet(QStringLiteral("color: #1f3452; font-size: 24px;"));
    m_ui->labVersion->setStyleSheet(QStringLiteral("color: #4a5b70;"));
    const QString link = QStringLiteral("color: #1f5fbf;");
    m_ui->labWebsite->setStyleSheet(link + QStringLiteral(" text-decoration: underline;"));
    // All five link labels share one colour; only labWebsite also gets the underline.
    for (QLabel* label : {m_ui->labMore, m_ui->Label8, m_ui->Label9, m_ui->Label10}) {
        label->setStyleSheet(link);
    }
    // The filter turns these labels into links, and Tab focus lets the keyboard reach them so
    // Return or Space can open them.
    for (QLabel* label :
         {m_ui->labWebsite, m_ui->labMore, m_ui->Label8, m_ui->Label9, m_ui->Label10}) {
        label->installEventFilter(this);
        label->setFocusPolicy(Qt::TabFocus);
    }
    // OK comes first: Enter closes the box, Tab then walks the links.
    setTabOrder(m_ui->btnOK, m_ui->labWebsite);
    setTabOrder(m_ui->labWebsite, m_ui->labMore);
    setTabOrder(m_ui->labMore, m_ui->Label8);
    setTabOrder(m_ui->Label8, m_ui->Label9);
    setTabOrder(m_ui->Label9, m_ui->Label10);
    // Clicking OK closes the box.
    connect(m_ui->btnOK, &QPushButton::clicked, this, &TAboutForm::close);
}

// Only a show the program asks for puts the focus on OK; a spontaneous show from the window
// system, such as a restore, leaves the focus where it was.
void TAboutForm::showEvent(QShowEvent* event)
{
    FixedDialog::showEvent(event); // disables the main window
    if (!event->spontaneous()) {
        m_ui->btnOK->setFocus(Qt::OtherFocusReason);
    }
}

TAboutForm::~TAboutForm() = default;

// A left-button release or a Return or Space press on a watched label opens that label's address
// through the shell and is consumed. Every other event, Tab included, passes on untouched, so
// focus still moves between the links.
bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool click = event->type() == QEvent::MouseButtonRelease &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool key = event->type() == QEvent::KeyPress &&
                     (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
    if (!click && !key) {
        return false;
    }
    QString address;
    // labWebsite opens the text it shows, which the constructor set to ProgramInfo::WebSite;
    // labMore opens that same constant directly.
    if (watched == m_ui->labWebsite) {
        address = m_ui->labWebsite->text(); // labWebsiteClick: the address it shows
    } else if (watched == m_ui->labMore) {
        address = QString::fromLatin1(ProgramInfo::WebSite);
    } else if (watched == m_ui->Label8) {
        address = QString::fromLatin1(ProgramInfo::RelatedProducts[0].address);
    } else if (watched == m_ui->Label9) {
        address = QString::fromLatin1(ProgramInfo::RelatedProducts[1].address);
    } else if (watched == m_ui->Label10) {
        address = QString::fromLatin1(ProgramInfo::RelatedProducts[2].address);
    }
    // With no shell, or an empty address, nothing opens, yet the event is still consumed below.
    if (!address.isEmpty() && m_shell) {
        m_shell->Open(address);
    }
    // Returning true keeps the label itself from handling the click or key.
    return true;
}
