// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QPixmap>
#include <array>

class QMouseEvent;

// A picture that works as a button, with three looks: normal, the pointer over it, pressed.
// Every mouse button presses it; a release of the left button over it clicks. Moves over it
// are taken here, so the panel beneath never sees them; the owner puts the normal look back
// when the pointer moves over that panel (ResetLook). While disabled it takes no mouse events
// and keeps its look.
class ImageButton : public QLabel
{
    Q_OBJECT
public:
    enum Look
    {
        Normal = 0,
        Hover = 1,
        Pressed = 2
    };

    explicit ImageButton(QWidget* parent = nullptr);

    // The three pictures, shown at once in the current look.
    void SetLooks(const std::array<QPixmap, 3>& pictures);
    // The look's state (Tag): 0 normal, 1 pointer over it, 2 pressed.
    int Tag() const { return m_tag; }
    // The look whose picture shows.
    int ShownLook() const { return m_shown; }
    // Back to the normal look, when it is not already there.
    void ResetLook();

signals:
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Show(int look);

    std::array<QPixmap, 3> m_pictures;
    int m_tag = Normal;
    int m_shown = Normal;
};
