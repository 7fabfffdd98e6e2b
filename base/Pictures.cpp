// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pictures.h"

#include <QPainter>
#include <QSvgRenderer>

// The pictures live in a static library, whose resources are registered by hand.
static void InitResources()
{
    // A function-local static runs Q_INIT_RESOURCE once per process; every public function below
    // calls this before touching a ":/pictures" path.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}

namespace Pictures {

QPixmap Render(const QString& name, QSize size, qreal devicePixelRatio)
{
    InitResources();
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    // The pixmap is sized in device pixels: 16x16 at ratio 2 gives 32x32, which then paints as
    // 16x16 once the ratio is set below.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    // A missing or invalid SVG yields a transparent pixmap of the requested size rather than a
    // null one.
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The renderer scales the whole SVG to fill the pixmap.
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon Icon(const QString& name)
{
    InitResources();
    return QIcon(QStringLiteral(":/pictures/%1.svg").arg(name));
}

QString Path(const QString& name)
{
    InitResources();
    return QStringLiteral(":/pictures/%1.svg").arg(name);
}

} // namespace Pictures
