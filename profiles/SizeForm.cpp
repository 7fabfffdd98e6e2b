// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizeForm.h"

#include "ProfileStore.h"
#include "base/Platform.h"
#include "base/TimeCodes.h"
#include "ui_CustomSize.h"

#include <QCloseEvent>
#include <QHideEvent>

TSizeForm::TSizeForm(QWidget* main, ProfileStore* store, UserDialogs* dialogs)
    : FixedDialog(main, true), m_ui(std::make_unique<Ui::TSizeForm>()), m_store(store),
      m_dialogs(dialogs)
{
    m_ui->setupUi(this);
    FixSize(336, 106);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &TSizeForm::btnOKClick);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TSizeForm::close);
}

TSizeForm::~TSizeForm() = default;

void TSizeForm::btnOKClick()
{
    // Width is checked before height, so when both are bad only the width message shows and the
    // focus goes to the width box.
    if (!ReadInteger(m_ui->edtWidth->text())) {
        m_dialogs->Inform(this, QStringLiteral("Incorrect Width"),
                          QStringLiteral("Please specify a proper width for output videos."));
        m_ui->edtWidth->setFocus();
        return;
    }
    if (!ReadInteger(m_ui->edtHeight->text())) {
        m_dialogs->Inform(this, QStringLiteral("Incorrect Height"),
                          QStringLiteral("Please specify a proper height for output videos."));
        m_ui->edtHeight->setFocus();
        return;
    }
    // The two texts are joined by "x" as typed, so "640" and "480" give "640x480". SetText appends
    // a "Video Size" row if the group lacks one.
    m_store->SetText(ProfileGroup::Video, QStringLiteral("Video Size"),
                     m_ui->edtWidth->text() + u'x' + m_ui->edtHeight->text());
    close();
}

void TSizeForm::closeEvent(QCloseEvent* event)
{
    // Closing only hides the dialog, so the object and its typed values remain for the next
    // showing.
    event->accept();
    hide();
}

void TSizeForm::hideEvent(QHideEvent* event)
{
    FixedDialog::hideEvent(event); // enables the main window
    // Hides that the window system reports spontaneously, such as minimizing, leave the row alone.
    if (event->spontaneous()) {
        return;
    }
    // After OK the row already holds the typed size. Otherwise, as after Cancel, a leftover
    // "Custom Size" choice is put back to "Original Size".
    if (m_store->Text(ProfileGroup::Video, QStringLiteral("Video Size")) ==
        QStringLiteral("Custom Size")) {
        m_store->SetText(ProfileGroup::Video, QStringLiteral("Video Size"),
                         QStringLiteral("Original Size"));
    }
}
