/*
 * Answers a project's summary and status in the interface language and hands out one shared list
 * of projects.
 */
#include "screens/projects.h"

#include "core/lang.h"

QString ProjectInfo::summary() const
{
    return Lang::isTR() ? summaryTR : summaryEN;
}

QString ProjectInfo::status() const
{
    return live ? L("Yayında", "Live") : L("Yakında", "Coming soon");
}

namespace Projects {

const QList<ProjectInfo>& all()
{
    static const QList<ProjectInfo> projects;
    return projects;
}

} // namespace Projects
