#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// QR codes (through libqrencode): the modules of the code of some bytes, for a screen to paint at
// whatever size it needs. The bytes may be a secret (a two-step provisioning address): the
// matrix is wiped when it goes away and nothing of it is written anywhere.
namespace QRCode {

class Matrix {
  public:
    Matrix(int size, std::vector<unsigned char> dark);
    ~Matrix();
    Matrix(Matrix&& other) noexcept;
    Matrix& operator=(Matrix&& other) noexcept;
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    // Modules per side (no quiet zone included).
    int size() const { return size_; }
    // Whether the module in column x, row y is dark.
    bool dark(int x, int y) const { return dark_[std::size_t(y) * std::size_t(size_) + std::size_t(x)] != 0; }

  private:
    void wipe();
    int size_;
    std::vector<unsigned char> dark_;
};

// The code of the bytes in 8-bit mode at error-correction level M, in the smallest version that
// holds them; nothing when they do not fit in any version or the encoder fails.
std::optional<Matrix> encode(const QByteArray& bytes);

} // namespace QRCode
