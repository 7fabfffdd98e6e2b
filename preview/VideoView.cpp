// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoView.h"

#include "Player.h"

#include <QMetaObject>
#include <QPainter>
#include <mpv/client.h>
#include <mpv/render.h>

VideoView::VideoView(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers every pixel, with black or the frame, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoView::~VideoView()
{
    Detach();
}

void VideoView::Attach(Player* player)
{
    // Detaching first frees any earlier context and connections. A null player, or one without an
    // mpv handle, leaves the view detached and black.
    Detach();
    if (!player || !player->Handle()) {
        return;
    }
    // The software render API draws frames into m_frame in ordinary memory, so the view needs no
    // OpenGL.
    char api[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&m_context, player->Handle(), params) < 0) {
        // On failure m_player stays null, so no signals are connected.
        m_context = nullptr;
        return;
    }
    // Called on one of mpv's threads: it only posts a call to ours.
    mpv_render_context_set_update_callback(
        m_context,
        [](void* self) {
            QMetaObject::invokeMethod(static_cast<VideoView*>(self), &VideoView::Render,
                                      Qt::QueuedConnection);
        },
        this);
    m_player = player;
    // When the video output goes away or a load fails, the last picture is dropped rather than
    // left on screen.
    connect(player, &Player::videoChanged, this, [this](bool present) {
        if (!present) {
            Clear();
        }
    });
    connect(player, &Player::loaded, this, [this](bool ok) {
        if (!ok) {
            Clear();
        }
    });
}

void VideoView::Detach()
{
    if (m_context) {
        // The callback is removed before the context is freed. A Render already queued then finds
        // m_context null and returns.
        mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
        mpv_render_context_free(m_context);
        m_context = nullptr;
    }
    if (m_player) {
        // This removes only the connections from m_player to this view.
        disconnect(m_player, nullptr, this, nullptr);
        m_player = nullptr;
    }
}

void VideoView::Clear()
{
    m_frame = QImage();
    update();
}

void VideoView::Render()
{
    // The update flags say whether a new frame is ready; without MPV_RENDER_UPDATE_FRAME the
    // current image is kept.
    if (!m_context || !(mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME)) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The size is in physical pixels: 320×180 at ratio 2 gives a 640×360 image, marked with ratio
    // 2 so that it paints back onto 320×180.
    const QSize size = this->size() * ratio;
    if (m_frame.size() != size) {
        m_frame = QImage(size, QImage::Format_RGBX8888);
        m_frame.setDevicePixelRatio(ratio);
    }
    int dims[2] = {size.width(), size.height()};
    // "rgb0" writes R, G, B and an unused byte per pixel, the layout of Format_RGBX8888.
    char format[] = "rgb0";
    // The stride comes from the QImage itself, since its rows may be padded.
    size_t stride = size_t(m_frame.bytesPerLine());
    // The frame is due now (the player hands frames over at their display time): draw it and
    // return, rather than wait here on the window's thread.
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dims},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    // The widget is repainted only when rendering succeeded.
    if (mpv_render_context_render(m_context, params) >= 0) {
        update();
    }
}

void VideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The frame is scaled into the widget's rectangle; at a matching size and ratio it is drawn
    // one to one.
    painter.drawImage(rect(), m_frame);
}
