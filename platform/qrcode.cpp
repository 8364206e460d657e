/*
 * Turns bytes into a QR code with libqrencode and keeps it as a square Matrix, one byte per
 * module. encode() copies the dark bits out of the library's buffer, which is overwritten before
 * it is freed; a Matrix likewise overwrites its modules when destroyed or assigned to.
 */
#include "platform/qrcode.h"

#include <openssl/crypto.h>
#include <qrencode.h>

#include <memory>

namespace QRCode {

Matrix::Matrix(int size, std::vector<unsigned char> dark) : size_(size), dark_(std::move(dark)) {}

Matrix::~Matrix()
{
    wipe();
}

Matrix::Matrix(Matrix&& other) noexcept : size_(other.size_), dark_(std::move(other.dark_))
{
    // Keeps the emptied matrix consistent: size 0 and no modules, so its wipe() does nothing.
    other.size_ = 0;
    other.dark_.clear();
}

Matrix& Matrix::operator=(Matrix&& other) noexcept
{
    if (this != &other) {
        wipe();
        size_ = other.size_;
        dark_ = std::move(other.dark_);
        other.size_ = 0;
        other.dark_.clear();
    }
    return *this;
}

void Matrix::wipe()
{
    if (!dark_.empty())
        OPENSSL_cleanse(dark_.data(), dark_.size());
}

std::optional<Matrix> encode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    struct Free {
        void operator()(QRcode* code) const
        {
            OPENSSL_cleanse(code->data, std::size_t(code->width) * std::size_t(code->width));
            QRcode_free(code);
        }
    };
    // Version 0 lets the library choose the smallest fitting size; input too long for any gives
    // null.
    const std::unique_ptr<QRcode, Free> code(QRcode_encodeData(
        int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0)
        return std::nullopt;
    const int size = code->width;
    std::vector<unsigned char> dark(std::size_t(size) * std::size_t(size));
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = code->data[i] & 1; // bit 0: dark module; the others describe the module's role
    return Matrix(size, std::move(dark));
}

} // namespace QRCode
