// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/AppPaths.h"
#include "profiles/ProfileStore.h"

#include <QStringList>
#include <memory>

class TMainForm;
class TSettingForm;
class TCountDownForm;
class TAboutForm;
class TopSettingForm;
class TSizeForm;
class UserDialogs;
class Shell;
class PowerControl;
class MainWindowSettings;

// The composition root: the six windows, created in their fixed order and connected here, and
// kept until the program ends.
class Program
{
public:
    // args is the command line without the program's name. dialogs, shell and power are only
    // passed on, never deleted here, so they must outlive the Program.
    Program(const AppPaths& paths, const QStringList& args, UserDialogs* dialogs, Shell* shell,
            PowerControl* power);
    ~Program();

    TMainForm* Main() const { return m_main.get(); }
    TSettingForm* Settings() const { return m_settings.get(); }
    TCountDownForm* Countdown() const { return m_countdown.get(); }
    TAboutForm* About() const { return m_about.get(); }
    TopSettingForm* Editor() const { return m_editor.get(); }
    TSizeForm* Size() const { return m_size.get(); }
    // The main window and the profile editor keep this store's address.
    ProfileStore& Store() { return m_store; }

private:
    // Declared before the windows so that it is built before them and destroyed after them.
    ProfileStore m_store;
    std::unique_ptr<TMainForm> m_main;
    // The main window's side of the settings dialog; it holds a pointer to m_main and is reset
    // before it.
    std::unique_ptr<MainWindowSettings> m_mainSettings;
    std::unique_ptr<TSettingForm> m_settings;
    std::unique_ptr<TCountDownForm> m_countdown;
    std::unique_ptr<TAboutForm> m_about;
    std::unique_ptr<TopSettingForm> m_editor;
    std::unique_ptr<TSizeForm> m_size;
};
