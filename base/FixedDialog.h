// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// A fixed-size dialog that lives for the whole run and is shown and hidden. Shown, it opens
// centred on the main window and, unless told otherwise, disables the main window until it is
// hidden again, however it is closed.
class FixedDialog : public QDialog
{
    Q_OBJECT
public:
    FixedDialog(QWidget* mainWindow, bool disablesMain, QWidget* parent = nullptr);

    QWidget* MainWindow() const { return m_main; }

signals:
    void closed();

protected:
    // Fixes the client size after the form's setupUi.
    void FixSize(int width, int height);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_main;
    bool m_disablesMain;
};

// Where a window with this client size goes so that its client area is centred on centre,
// moved as little as needed to keep its frame on the available part of the screen; where it
// cannot all fit, its title bar and left edge stay on the screen.
QRect PlaceClient(QSize client, QMargins frame, QPoint centre, QRect available);

// Places a top-level window by PlaceClient on the screen under centre. The frame is the window's
// own when the window manager has told it, else a title bar's height above the client area.
void CentreWindow(QWidget* window, QPoint centre);
