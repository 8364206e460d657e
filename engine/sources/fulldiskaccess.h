#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Whether the application may read the system's protected databases. On a Mac the privacy
// database refuses to open without Full Disk Access; where it does not exist (Linux), access
// counts as granted. Never fails.
namespace FullDiskAccess {

// KORVALO_NO_ACCESS (any value) denies; KORVALO_CALLDB (any value) grants; else the probe of the
// privacy database under the home folder decides. The one place that reads these two for access:
// everything else is handed the answer.
bool granted(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The record sources' files, where they are looked for now, that exist but cannot be read.
QStringList unreadableFiles();

// The probe alone: false only when opening `privacyDB` read only is refused (EPERM or EACCES).
bool probe(const QString& privacyDB);

} // namespace FullDiskAccess
