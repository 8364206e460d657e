#pragma once

#include "core/errors.h"

#include <QString>

// The failures of writing a vCard backup (for a deletion, a merge or a full backup), of a
// deletion, and the refusal to write an empty restore file. Each carries one text: the reason a
// backup failed, the name of a protected card, or why the protected list could not be read.
class CleanupError : public KorvaloError {
  public:
    enum class Kind { backupFailed, protectedCard, protectedListUnreadable };

    static CleanupError backupFailed(QString reason) { return CleanupError(Kind::backupFailed, std::move(reason)); }
    static CleanupError protectedCard(QString name) { return CleanupError(Kind::protectedCard, std::move(name)); }
    // A deletion refuses to go on when it cannot know who is protected.
    static CleanupError protectedListUnreadable(QString reason)
    {
        return CleanupError(Kind::protectedListUnreadable, std::move(reason));
    }

    // The same whichever operation failed: a merge or a full backup that could not be written is
    // also told as "No contact was deleted because the backup couldn't be written: ".
    QString description() const override;

    Kind kind;
    QString text;

  private:
    CleanupError(Kind k, QString t) : kind(k), text(std::move(t)) {}
};
