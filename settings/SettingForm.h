// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/AppPaths.h"
#include "base/FixedDialog.h"
#include "settings/Preferences.h"

#include <memory>

namespace Ui {
class TSettingForm;
}
class UserDialogs;

// What the settings dialog reads and sets in the window that owns it: the position in its
// profile list, its output folder and its preview switch.
class SettingsOwner
{
public:
    virtual ~SettingsOwner() = default;
    virtual qint32 ProfilePosition() const = 0;
    // Selects a position in the profile list without loading the profile; -1 selects nothing.
    virtual void SelectProfilePosition(qint32 position) = 0;
    virtual qint32 ProfileCount() const = 0;
    virtual void SetOutputFolder(const QString& folder) = 0;
    virtual void SetPreview(bool on) = 0;
};

// The settings dialog. Its check boxes are the live preferences a job reads.
class TSettingForm : public FixedDialog
{
    Q_OBJECT
public:
    // Runs FormCreate: loads "Main" into the controls, selects the stored profile position in
    // the owner's list (loading nothing) and, with the fixed output folder rule on, sets the
    // owner's output folder. window is the window the dialog is modal to.
    TSettingForm(AppPaths paths, QWidget* window, SettingsOwner* owner, UserDialogs* dialogs);
    ~TSettingForm() override;

    Ui::TSettingForm* Form() const { return m_ui.get(); }

    bool Overwrite() const;
    bool OpenDir() const;
    bool Exit() const;
    bool TurnOff() const;

    void LoadSettings(bool fromDefaults);
    // Writes the controls and the main list's position to "Main"; shows "Unable to write to
    // <path>" and returns false when the file cannot be written.
    bool SaveSettings();

    void btnOKClick();
    void btnCancelClick();
    void btnDefaultClick();

protected:
    void reject() override;                       // Escape: as Cancel
    void closeEvent(QCloseEvent* event) override; // the title-bar close: nothing saved or reloaded

private:
    Preferences FromControls() const;

    std::unique_ptr<Ui::TSettingForm> m_ui;
    AppPaths m_paths;
    QWidget* m_window;
    SettingsOwner* m_owner;
    UserDialogs* m_dialogs;
};
