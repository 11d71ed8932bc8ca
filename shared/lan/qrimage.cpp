/*
 * Draws a QR code from libqrencode as a one-bit image, each module enlarged to moduleSize pixels
 * square, with four blank modules on every side.
 */
#include "qrimage.h"

#include <qrencode.h>

#include <memory>

QImage qrImage(const QByteArray &text, int moduleSize) {
    // Version 0 lets the library pick the smallest version that fits; 8-bit mode, case-sensitive,
    // keeps the bytes as given. The deleter frees the code on every return.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code || moduleSize < 1)
        return QImage();
    constexpr int kQuiet = 4;
    // A 21-module code gives 29 modules, so with moduleSize 4 the image is 116 pixels square.
    const int modules = code->width + 2 * kQuiet;
    QImage image(modules * moduleSize, modules * moduleSize, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of each byte marks a dark module.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < moduleSize; ++dy)
                for (int dx = 0; dx < moduleSize; ++dx)
                    image.setPixel((x + kQuiet) * moduleSize + dx, (y + kQuiet) * moduleSize + dy,
                                   1);
        }
    }
    return image;
}
