#pragma once

#include <QByteArrayView>
#include <QString>

// The standard streams of the command-line tools, whose result is what they print.
namespace StandardStreams {

// Called first in main: puts /dev/null on each of the standard descriptors (input, output, error)
// that is closed, so that no file the tool opens later takes its number and has the result written
// into it. False when the standard output was closed: the result cannot be printed.
bool secure();

// Writes `bytes` whole to the standard output; empty, or the system's reason when it cannot (a
// full disk, an output that does not take writes).
QString print(QByteArrayView bytes);

} // namespace StandardStreams
