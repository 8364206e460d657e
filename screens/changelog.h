#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The application's release notes, newest version first, in the interface language.
namespace Changelog {

struct Entry {
    QString version;
    QStringList items;
};

// Made anew at each call, each item chosen by the interface language at that moment.
QList<Entry> entries();

} // namespace Changelog
