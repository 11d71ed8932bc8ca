#pragma once

#include <QByteArray>
#include <QImage>

// The QR code of `text` (error correction level M) as a black-on-white picture with the quiet
// zone of four modules around it, each module `moduleSize` pixels square. A null image when the
// text cannot be encoded.
QImage qrImage(const QByteArray &text, int moduleSize);
