#pragma once

#include "platform/qrcode.h"

#include <QWidget>

#include <optional>

// A QR code on a white rounded card: the code `side` logical pixels square with `margin` of white
// around it. Every module edge falls on a device pixel, so the code stays sharp at any scale.
class QrCodeImage : public QWidget {
    Q_OBJECT
  public:
    QrCodeImage(QRCode::Matrix matrix, int side = 160, int margin = 8, QWidget* parent = nullptr);

    const QRCode::Matrix& matrix() const { return matrix_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRCode::Matrix matrix_;
    int side_;
    int margin_;
};
