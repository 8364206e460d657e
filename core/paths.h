#pragma once

#include <QString>

// The fixed places on disk the engine reads or writes. Other applications' data keep their Mac
// home-relative paths; each has an environment override that wins when present (even empty).
namespace Paths {

// The user's home folder as the account database records it, not the HOME variable; worked out
// once per process.
const QString& home();
// The same, but empty where the account database has no entry for the user (home() then falls
// back to the HOME variable): for what no other setting of the environment may move.
const QString& accountHome();
// KORVALO_CALLDB, else the Mac's call-history database under the home folder.
QString callDB();
// KORVALO_ABDIR, else the Mac's Contacts folder under the home folder.
QString addressBookDir();
// The application's own data folder (the platform's data location + "/Korvalo").
QString dataFolder();
// KORVALO_SUMMARY, else "ozet.json" in the application's own data folder.
QString summaryFile();
// KORVALO_ARCHIVE, else "arsiv.sqlite" in the application's own data folder.
QString archiveFile();

} // namespace Paths
