#pragma once

#include "core/errors.h"

#include <QString>

// The refusals of a deletion (a backup that fails is a BackupError). Each carries one text: the
// name of a protected card, why the protected list could not be read, or the line of the lost
// archive.
class CleanupError : public KorvaloError {
  public:
    enum class Kind { protectedCard, protectedListUnreadable, archiveLost };

    static CleanupError protectedCard(QString name) { return CleanupError(Kind::protectedCard, std::move(name)); }
    // A deletion refuses to go on when it cannot know who is protected.
    static CleanupError protectedListUnreadable(QString reason)
    {
        return CleanupError(Kind::protectedListUnreadable, std::move(reason));
    }
    // The archive was lost and the user has not been shown it yet: its new protected list is empty, and
    // nobody can say who was on the old one.
    static CleanupError archiveLost(QString line) { return CleanupError(Kind::archiveLost, std::move(line)); }

    QString description() const override;

    Kind kind;
    QString text;

  private:
    CleanupError(Kind k, QString t) : kind(k), text(std::move(t)) {}
};
