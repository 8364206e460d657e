#pragma once

#include "core/errors.h"

#include <QString>

// The refusals of a deletion (a backup that fails is a BackupError). Each carries one text: the
// name of a protected card, or why the protected list could not be read.
class CleanupError : public KorvaloError {
  public:
    enum class Kind { protectedCard, protectedListUnreadable };

    static CleanupError protectedCard(QString name) { return CleanupError(Kind::protectedCard, std::move(name)); }
    // A deletion refuses to go on when it cannot know who is protected.
    static CleanupError protectedListUnreadable(QString reason)
    {
        return CleanupError(Kind::protectedListUnreadable, std::move(reason));
    }

    QString description() const override;

    Kind kind;
    QString text;

  private:
    CleanupError(Kind k, QString t) : kind(k), text(std::move(t)) {}
};
