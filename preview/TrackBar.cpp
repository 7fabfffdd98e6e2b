// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
constexpr int Margin = 4; // room for half the thumb at either end
} // namespace

TrackBar::TrackBar(QWidget* parent) : QWidget(parent)
{
    // StrongFocus lets the bar take focus by tab or click, so keyPressEvent receives the arrow,
    // page, Home and End keys.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A tick is dropped while the thumb is held or the bar is disabled; the timer itself keeps
        // running.
        if (!m_dragging && isEnabled()) {
            emit timerTick();
        }
    });
}

void TrackBar::StartTimer()
{
    // A disabled bar never starts the timer, but StopTimer stops it unconditionally.
    if (isEnabled()) {
        m_timer.start();
    }
}

void TrackBar::StopTimer()
{
    m_timer.stop();
}

void TrackBar::SetRange(qint64 min, qint64 max)
{
    m_min = min;
    // A max below min is raised to min, so the range is never reversed. The position is pulled
    // into the new range without emitting positionChanged.
    m_max = std::max(min, max);
    m_position = std::clamp(m_position, m_min, m_max);
    update();
}

void TrackBar::SetPosition(qint64 position)
{
    // This is for moves made by the program: unlike UserMove it emits nothing, and it repaints
    // only on a change.
    position = std::clamp(position, m_min, m_max);
    if (position != m_position) {
        m_position = position;
        update();
    }
}

void TrackBar::SetSelStart(qint64 seconds)
{
    // The marks are neither clamped nor ordered here. paintEvent clamps them and draws the range
    // only when start is before end.
    m_selStart = seconds;
    update();
}

void TrackBar::SetSelEnd(qint64 seconds)
{
    m_selEnd = seconds;
    update();
}

void TrackBar::SetFrequency(int seconds)
{
    m_frequency = seconds;
    update();
}

int TrackBar::XOf(qint64 position) const
{
    // With a width of 304 the span is 296; for 0..60, position 30 gives 4 + 148 = 152. An empty
    // range or a too-narrow bar puts everything at the left margin.
    const int span = width() - 2 * Margin;
    if (m_max <= m_min || span <= 0) {
        return Margin;
    }
    return Margin + int(double(position - m_min) / double(m_max - m_min) * span + 0.5);
}

qint64 TrackBar::PositionAt(int x) const
{
    const int span = width() - 2 * Margin;
    if (m_max <= m_min || span <= 0) {
        return m_min;
    }
    // This is XOf's inverse, rounded to the nearest second: x 152 on the same bar gives share 0.5,
    // hence 30. x beyond either end gives Min or Max.
    const double share = std::clamp(double(x - Margin) / span, 0.0, 1.0);
    return m_min + qint64(share * double(m_max - m_min) + 0.5);
}

void TrackBar::paintEvent(QPaintEvent*)
{
    // Painting runs groove, ticks, selection, thumb, each over the one before.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int mid = height() / 2;
    const QRectF groove(Margin, mid - 2, width() - 2 * Margin, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 15, 20));
    p.drawRoundedRect(groove, 2, 2);

    if (m_max > m_min && m_frequency > 0) {
        p.setPen(QColor(110, 125, 145));
        // Ticks count from Min: the range 0..150 with Frequency 60 gets ticks at 0, 60 and 120.
        for (qint64 t = m_min; t <= m_max; t += m_frequency) {
            const int x = XOf(t);
            p.drawLine(x, height() - 3, x, height() - 1);
        }
    }
    if (m_selStart < m_selEnd && m_max > m_min) {
        // A mark outside Min..Max is drawn at the nearer end of the bar.
        const int a = XOf(std::clamp(m_selStart, m_min, m_max));
        const int b = XOf(std::clamp(m_selEnd, m_min, m_max));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(95, 168, 255));
        p.drawRect(QRectF(a, mid - 2, b - a, 4));
    }
    const int x = XOf(m_position);
    // The thumb is centred on the position, with one pixel spare above and below.
    const QRectF thumb(x - m_thumbLength / 2.0, 1, m_thumbLength, height() - 2);
    p.setPen(QPen(hasFocus() ? QColor(95, 168, 255) : QColor(60, 70, 85), 1));
    p.setBrush(isEnabled() ? QColor(233, 241, 251) : QColor(130, 138, 150));
    p.drawRoundedRect(thumb, 2, 2);
}

void TrackBar::UserMove(qint64 position)
{
    // Only moves made by the user emit positionChanged, and only when the clamped second actually
    // changes.
    position = std::clamp(position, m_min, m_max);
    if (position != m_position) {
        m_position = position;
        update();
        emit positionChanged(m_position);
    }
}

void TrackBar::mousePressEvent(QMouseEvent* event)
{
    // A left press jumps the thumb to the clicked second at once and starts a drag; the seek is
    // asked for on release.
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        UserMove(PositionAt(qRound(event->position().x())));
    }
}

void TrackBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        UserMove(PositionAt(qRound(event->position().x())));
    }
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any other button, or releasing without a drag, does nothing.
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        emit released(m_position);
    }
}

void TrackBar::keyPressEvent(QKeyEvent* event)
{
    // Arrows step 1 second and page keys step 10. released is emitted even when the position did
    // not change, such as Left at Min, so each handled key asks for a seek.
    qint64 to = m_position;
    switch (event->key()) {
    case Qt::Key_Left:
        to -= 1;
        break;
    case Qt::Key_Right:
        to += 1;
        break;
    case Qt::Key_PageUp:
        to -= 10;
        break;
    case Qt::Key_PageDown:
        to += 10;
        break;
    case Qt::Key_Home:
        to = m_min;
        break;
    case Qt::Key_End:
        to = m_max;
        break;
    default:
        // Other keys go to QWidget's handler, so they reach the parent as usual.
        QWidget::keyPressEvent(event);
        return;
    }
    UserMove(to);
    emit released(m_position);
}
