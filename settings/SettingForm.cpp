// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingForm.h"

#include "base/Platform.h"
#include "base/TimeCodes.h"
#include "ui_Settings.h"

#include <QCloseEvent>

TSettingForm::TSettingForm(AppPaths paths, QWidget* window, SettingsOwner* owner,
                           UserDialogs* dialogs)
    : FixedDialog(window, true), m_ui(std::make_unique<Ui::TSettingForm>()),
      m_paths(std::move(paths)), m_window(window), m_owner(owner), m_dialogs(dialogs)
{
    m_ui->setupUi(this);
    FixSize(351, 332);
    for (QLabel* header : {m_ui->labFiles, m_ui->labDone}) {
        header->setStyleSheet(QStringLiteral("font-weight: bold; color: #2f4a6d;"));
    }
    connect(m_ui->btnOK, &QPushButton::clicked, this, &TSettingForm::btnOKClick);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TSettingForm::btnCancelClick);
    connect(m_ui->btnDefault, &QPushButton::clicked, this, &TSettingForm::btnDefaultClick);
    // The folder picker opens at the nearest existing folder for the typed path. A cancelled pick
    // returns empty and leaves the text box as it was; a chosen folder is stored with a trailing
    // backslash.
    connect(m_ui->bbtnBrowse, &QPushButton::clicked, this, [this] {
        const QString folder =
            m_dialogs->PickFolder(this, QStringLiteral("Select the output directory."),
                                  NearestExistingFolder(m_ui->edtOutputDir->text()));
        if (!folder.isEmpty()) {
            m_ui->edtOutputDir->setText(WithTrailingBackslash(folder));
        }
    });

    // FormCreate
    LoadSettings(false);
    // The stored position is checked against the owner's current list. A negative index, or one
    // past the end, selects nothing: position 5 with 3 profiles gives -1.
    const qint32 profile = ReadPreferences(m_paths).profile;
    m_owner->SelectProfilePosition(profile >= 0 && profile < m_owner->ProfileCount() ? profile
                                                                                     : -1);
    // The controls were just loaded from "Main", so the owner's folder is set from them only when
    // the fixed-folder box is on.
    if (m_ui->chkoutputdir->isChecked()) {
        m_owner->SetOutputFolder(m_ui->edtOutputDir->text());
    }
}

TSettingForm::~TSettingForm() = default;

bool TSettingForm::Overwrite() const
{
    return m_ui->chkOverwrite->isChecked();
}

bool TSettingForm::OpenDir() const
{
    return m_ui->chkOpenDir->isChecked();
}

bool TSettingForm::Exit() const
{
    return m_ui->chkExit->isChecked();
}

bool TSettingForm::TurnOff() const
{
    return m_ui->chkTurnoff->isChecked();
}

// Every control is overwritten, so loading discards unsaved edits. The profile position read here
// is not used.
void TSettingForm::LoadSettings(bool fromDefaults)
{
    const Preferences p = ReadPreferences(m_paths, fromDefaults);
    m_ui->chkPreview->setChecked(p.preview);
    m_ui->chkOverwrite->setChecked(p.overwrite);
    m_ui->chkoutputdir->setChecked(p.aptotic);
    m_ui->edtOutputDir->setText(p.outputDir);
    m_ui->chkOpenDir->setChecked(p.autoOpenDir);
    m_ui->chkExit->setChecked(p.autoExit);
    m_ui->chkTurnoff->setChecked(p.autoTurnOff);
}

Preferences TSettingForm::FromControls() const
{
    Preferences p;
    p.preview = m_ui->chkPreview->isChecked();
    p.overwrite = m_ui->chkOverwrite->isChecked();
    p.aptotic = m_ui->chkoutputdir->isChecked();
    p.outputDir = m_ui->edtOutputDir->text();
    p.autoOpenDir = m_ui->chkOpenDir->isChecked();
    p.autoExit = m_ui->chkExit->isChecked();
    p.autoTurnOff = m_ui->chkTurnoff->isChecked();
    // The position comes from the owner's list, not from the dialog, so saving records whatever
    // the main list shows at that moment.
    p.profile = m_owner->ProfilePosition();
    return p;
}

bool TSettingForm::SaveSettings()
{
    if (const auto error = WritePreferences(m_paths, FromControls())) {
        // The error goes to the dialog when it is showing and otherwise to the owning window, so a
        // save made while the dialog is hidden still has a visible parent.
        m_dialogs->Plain(isVisible() ? static_cast<QWidget*>(this) : m_window, *error);
        return false;
    }
    return true;
}

void TSettingForm::btnOKClick()
{
    if (!SaveSettings()) {
        return; // the dialog stays open
    }
    // The owner is updated only after the file has been written. With the fixed-folder box off,
    // the owner keeps its current output folder.
    if (m_ui->chkoutputdir->isChecked()) {
        m_owner->SetOutputFolder(m_ui->edtOutputDir->text());
    }
    m_owner->SetPreview(m_ui->chkPreview->isChecked());
    hide();
}

void TSettingForm::btnCancelClick()
{
    // Reloading "Main" after hiding undoes every unsaved change, so the next showing starts from
    // the saved values.
    hide();
    LoadSettings(false);
}

void TSettingForm::btnDefaultClick()
{
    // Only the controls change; nothing is written until OK.
    LoadSettings(true);
}

void TSettingForm::reject()
{
    btnCancelClick();
}

void TSettingForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    hide();
}
