#pragma once

#include <QList>
#include <QString>

#include <optional>

// One of the maker's other products, as the about screen lists it.
struct ProjectInfo {
    QString name;
    QString summaryTR;
    QString summaryEN;
    std::optional<QString> site;
    bool live = false;

    // The summary in the interface language.
    QString summary() const;
    // "Yayında" / "Live" or "Yakında" / "Coming soon".
    QString status() const;
};

namespace Projects {

inline const QString developer = QStringLiteral("Vantrell");
// The maker's other products, in display order; part of the build. Empty until there is one to
// show, which hides the section.
const QList<ProjectInfo>& all();

} // namespace Projects
