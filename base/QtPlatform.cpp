// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPlatform.h"

#include "base/ProgramInfo.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

// Example: "Videos|*.mp4;*.avi|All files|*.*" becomes "Videos (*.mp4 *.avi);;All files (*)". A
// final description without a pattern is dropped by the i + 1 test, and an empty filter gives an
// empty result.
QString QtFileFilter(const QString& windowsFilter)
{
    const QStringList parts = windowsFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Empty pieces are skipped, so "*.mp4;" yields just one pattern.
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            if (pattern == QStringLiteral("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        filters += parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

void QtUserDialogs::Inform(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

bool QtUserDialogs::Ask(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    // No is the default, so pressing Enter answers No.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtUserDialogs::Plain(QWidget* owner, const QString& text)
{
    // The caption is always the product name from ProgramInfo.
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(ProgramInfo::ProductName), text,
                    QMessageBox::Ok, owner);
    box.exec();
}

void SetupFileDialog(QFileDialog& dialog, const QString& windowsFilter)
{
    // Qt's own dialog, so that the program's font and look apply; it shows the descriptions
    // as they stand instead of adding the pattern list again.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Qt takes one list entry per filter, so the ";;"-joined text is split back apart.
    dialog.setNameFilters(QtFileFilter(windowsFilter).split(QStringLiteral(";;")));
}

QString QtUserDialogs::OpenFile(QWidget* owner, const QString& filter)
{
    QFileDialog dialog(owner, QStringLiteral("Open"));
    SetupFileDialog(dialog, filter);
    // Only a file that already exists can be accepted.
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled dialog, or one with nothing selected, gives the empty text that the interface
    // uses for cancel.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

QString QtUserDialogs::PickFolder(QWidget* owner, const QString& title, const QString& startFolder)
{
    // Qt's own picker with only folders shown; it returns an empty text when cancelled.
    return QFileDialog::getExistingDirectory(
        owner, title, startFolder, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

QString QtUserDialogs::SaveFile(QWidget* owner, const QString& folder, const QString& filter,
                                const QString& defaultSuffix)
{
    QFileDialog dialog(owner, QStringLiteral("Save As"), folder);
    SetupFileDialog(dialog, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt appends this suffix when the typed name has none.
    dialog.setDefaultSuffix(defaultSuffix);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

QUrl DesktopUrl(const QString& target)
{
    if (target.contains(QStringLiteral("://"))) {
        return QUrl(target);
    }
    // A relative folder such as "gout" would become "file:gout", which the desktop hands to a
    // web browser: the folder is opened by its absolute path.
    return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

void DesktopShell::Open(const QString& target)
{
    // The result of openUrl is not looked at, as the Shell interface states.
    QDesktopServices::openUrl(DesktopUrl(target));
}
