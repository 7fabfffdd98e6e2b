// SPDX-License-Identifier: GPL-3.0-or-later
#include "Program.h"

#include "about/AboutForm.h"
#include "app/MainForm.h"
#include "profiles/OutputSettingsForm.h"
#include "profiles/SizeForm.h"
#include "settings/SettingForm.h"
#include "split/CountDownForm.h"
#include "ui_Main.h"

// The main window's side of the settings dialog: its profile list, output folder and preview
// switch.
class MainWindowSettings : public SettingsOwner
{
public:
    // The settings dialog reaches the main window's controls only through Form(), so the main
    // window's form must exist before this adapter is used; a combo box with no selected entry
    // reports -1 here.
    explicit MainWindowSettings(TMainForm* main) : m_main(main) {}
    qint32 ProfilePosition() const override { return m_main->Form()->cmbProfile->currentIndex(); }
    void SelectProfilePosition(qint32 position) override
    {
        m_main->Form()->cmbProfile->setCurrentIndex(position);
    }
    qint32 ProfileCount() const override { return m_main->Form()->cmbProfile->count(); }
    void SetOutputFolder(const QString& folder) override
    {
        m_main->Form()->edtOutputDir->setText(folder);
    }
    void SetPreview(bool on) override { m_main->Form()->chkPreview->setChecked(on); }

private:
    TMainForm* m_main;
};

Program::Program(const AppPaths& paths, const QStringList& args, UserDialogs* dialogs, Shell* shell,
                 PowerControl* power)
{
    // The main window is created first because every later window takes it as its owner; its
    // constructor already runs FormCreate on the command line, and it keeps the address of
    // m_store, which is constructed before and destroyed after every window.
    m_main = std::make_unique<TMainForm>(paths, &m_store, dialogs, shell, args);
    m_mainSettings = std::make_unique<MainWindowSettings>(m_main.get());
    m_settings = std::make_unique<TSettingForm>(paths, m_main.get(), m_mainSettings.get(), dialogs);
    m_countdown = std::make_unique<TCountDownForm>(m_main.get(), power);
    // Now on the countdown closes the main window even while the countdown keeps it disabled;
    // dismissing the countdown puts back the normal, non-splitting layout through EndSplitUi.
    QObject::connect(m_countdown.get(), &TCountDownForm::exitRequested, m_main.get(),
                     &TMainForm::ExitProgram);
    QObject::connect(m_countdown.get(), &TCountDownForm::dismissed, m_main.get(),
                     &TMainForm::EndSplitUi);
    // The version text is read from the main window, which set it during its own construction.
    m_about = std::make_unique<TAboutForm>(m_main.get(), m_main->VersionText(), shell);
    // The profile editor works directly on the main window's profile combo box and shares the same
    // store, so edits show in the main list.
    m_editor = std::make_unique<TopSettingForm>(paths, m_main.get(), m_main->Form()->cmbProfile,
                                                &m_store, dialogs);
    m_size = std::make_unique<TSizeForm>(m_main.get(), &m_store, dialogs);
    // The size form must exist before the editor is given it, hence its creation just above.
    m_editor->SetSizeForm(m_size.get());

    // The main window gets its pointers only once all windows exist; until then they are nullptr.
    m_main->SetSettingForm(m_settings.get());
    m_main->SetAboutForm(m_about.get());
    m_main->SetCountdown(m_countdown.get());
    m_main->SetProfileEditor(m_editor.get());
}

Program::~Program()
{
    // The dialogs refer to the main window: they go first.
    m_size.reset();
    m_editor.reset();
    m_about.reset();
    m_countdown.reset();
    m_settings.reset();
    m_mainSettings.reset();
    m_main.reset();
}
