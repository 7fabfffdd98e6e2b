// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageButton.h"

#include <QMouseEvent>

ImageButton::ImageButton(QWidget* parent) : QLabel(parent)
{
    // Mouse tracking makes moves arrive with no button held, which the hover look needs.
    setMouseTracking(true);
}

void ImageButton::SetLooks(const std::array<QPixmap, 3>& pictures)
{
    m_pictures = pictures;
    // The new pictures show at once, in whatever look is current.
    Show(m_shown);
}

// look indexes m_pictures directly, so it must be 0, 1 or 2.
void ImageButton::Show(int look)
{
    m_shown = look;
    setPixmap(m_pictures[look]);
}

void ImageButton::ResetLook()
{
    if (m_tag != Normal) {
        m_tag = Normal;
        Show(Normal);
    }
}

void ImageButton::mouseMoveEvent(QMouseEvent* event)
{
    // Only the normal look turns to hover, so moving while pressed keeps the pressed look.
    if (m_tag == Normal) {
        m_tag = Hover;
        Show(Hover);
    }
    event->accept();
}

void ImageButton::mousePressEvent(QMouseEvent* event)
{
    m_tag = Pressed;
    Show(Pressed);
    event->accept();
}

void ImageButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click presses too, so a fast second click still clicks on
    // release.
    mousePressEvent(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_tag = Hover;
    Show(Hover);
    event->accept();
    // The look always returns to hover, but a click is emitted only for a left-button release
    // inside the widget's rectangle.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}
