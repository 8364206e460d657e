#pragma once

#include <QByteArray>
#include <QString>

// Reading whole files from a descriptor the caller opened (and checked for its kind).
namespace ReadFile {

// Reads from `fd` to the end of the file, or until more than `limit` bytes have come: the result
// then holds limit + 1 bytes, so that the caller can tell a file over the limit. `expected` (the
// size fstat gave) sizes the buffer; a file that grows or shrinks meanwhile is read as it is.
// Throws SystemError with errno when a read fails; `name` names the file in its text.
QByteArray upTo(int fd, qint64 expected, qint64 limit, const QString& name);

}  // namespace ReadFile
