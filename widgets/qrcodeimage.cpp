/*
 * Paints a QR matrix in two coordinate systems: the card in logical pixels with smoothing, then
 * the dark modules in device pixels without it.
 */
#include "widgets/qrcodeimage.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

QrCodeImage::QrCodeImage(QRCode::Matrix matrix, int side, int margin, QWidget* parent)
    : QWidget(parent), matrix_(std::move(matrix)), side_(side), margin_(margin)
{
    setFixedSize(side_ + 2 * margin_, side_ + 2 * margin_);
}

void QrCodeImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), 8, 8);

    const int n = matrix_.size();
    // An empty matrix leaves a blank card and never reaches the division by n below.
    if (n <= 0)
        return;
    // Work in device pixels and give each module whole pixels: no smoothing, no blurred edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    const qreal ratio = devicePixelRatioF();
    p.scale(1 / ratio, 1 / ratio);
    const qreal origin = std::round(margin_ * ratio);
    const qreal extent = std::round(side_ * ratio);
    // Neighbours share a rounded edge, so they neither gap nor overlap, though widths may differ
    // by a pixel: with extent 200 and n 29, module 3 spans 21 to 28, module 4 only 28 to 34.
    auto edge = [&](int i) { return origin + std::round(extent * i / n); };
    p.setBrush(Qt::black);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (matrix_.dark(x, y))
                p.drawRect(QRectF(edge(x), edge(y), edge(x + 1) - edge(x), edge(y + 1) - edge(y)));
}
