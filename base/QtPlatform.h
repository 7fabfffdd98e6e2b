// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Platform.h"

#include <QUrl>

// The real desktop: QMessageBox and QFileDialog, QDesktopServices, and logind over D-Bus.
class QtUserDialogs : public UserDialogs
{
public:
    void Inform(QWidget* owner, const QString& caption, const QString& text) override;
    bool Ask(QWidget* owner, const QString& caption, const QString& text) override;
    void Plain(QWidget* owner, const QString& text) override;
    QString OpenFile(QWidget* owner, const QString& filter) override;
    QString PickFolder(QWidget* owner, const QString& title, const QString& startFolder) override;
    QString SaveFile(QWidget* owner, const QString& folder, const QString& filter,
                     const QString& defaultSuffix) override;
};

class QFileDialog;

// The program's own file dialog (drawn with the program's look) showing the filter's
// descriptions exactly as written, each once.
void SetupFileDialog(QFileDialog& dialog, const QString& windowsFilter);

// What the desktop is asked to open for a target: a web address as it is, anything else as a
// local file by its absolute path.
QUrl DesktopUrl(const QString& target);

class DesktopShell : public Shell
{
public:
    void Open(const QString& target) override;
};
