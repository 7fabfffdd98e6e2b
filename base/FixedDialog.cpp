// SPDX-License-Identifier: GPL-3.0-or-later
#include "FixedDialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QWindow>

// Example: a client area 100 high centred at y 60 has its top at 11; a 20-pixel title bar puts the
// frame's top at -9, so on a screen starting at 0, dy becomes 9.
QRect PlaceClient(QSize client, QMargins frame, QPoint centre, QRect available)
{
    QRect r(QPoint(0, 0), client);
    r.moveCenter(centre);
    const QRect f = r.marginsAdded(frame);
    int dx = 0;
    int dy = 0;
    if (f.right() > available.right()) {
        dx = available.right() - f.right();
    }
    // The left and top checks run last and overwrite dx and dy, so when the frame is bigger than
    // the screen, the left edge and the title bar are kept on it.
    if (f.left() + dx < available.left()) {
        dx = available.left() - f.left();
    }
    if (f.bottom() > available.bottom()) {
        dy = available.bottom() - f.bottom();
    }
    if (f.top() + dy < available.top()) {
        dy = available.top() - f.top();
    }
    return r.translated(dx, dy);
}

void CentreWindow(QWidget* window, QPoint centre)
{
    QMargins frame;
    // Before the first showing there may be no native window, or the window manager may not yet
    // have reported margins.
    if (const QWindow* handle = window->windowHandle()) {
        frame = handle->frameMargins();
    }
    if (frame.isNull()) {
        frame = QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
    }
    // When no screen lies under centre, the window's own screen or the primary one is used; with
    // none at all, the window stays where it is.
    const QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen) {
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // The client area's geometry, not the frame's position: the same place at every showing.
    window->setGeometry(PlaceClient(window->size(), frame, centre, screen->availableGeometry()));
}

FixedDialog::FixedDialog(QWidget* mainWindow, bool disablesMain, QWidget* parent)
    : QDialog(parent), m_main(mainWindow), m_disablesMain(disablesMain)
{
    // A title, a system menu and a close button only: no minimise or maximise hints.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

void FixedDialog::FixSize(int width, int height)
{
    setFixedSize(width, height);
}

void FixedDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows the program asks for re-centre and disable the main window; shows from the window
    // system, such as a restore, leave it as it is.
    if (event->spontaneous()) {
        return;
    }
    if (m_main) {
        CentreWindow(this, m_main->geometry().center());
        if (windowHandle() && m_main->windowHandle()) {
            // The window manager keeps the dialog stacked above the main window.
            windowHandle()->setTransientParent(m_main->windowHandle());
        }
        if (m_disablesMain) {
            m_main->setEnabled(false);
        }
    }
}

void FixedDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous()) {
        return;
    }
    if (m_main && m_disablesMain) {
        m_main->setEnabled(true);
    }
    // Emitted on every non-spontaneous hide, whether or not this dialog disables the main window.
    emit closed();
}
