#pragma once

#include "core/errors.h"

#include <QString>

// The failures of reading an encrypted phone backup. The payload text is resolved in the interface
// language when the failure happens; the load tells only a wrong password apart.
class DecryptError : public KorvaloError {
  public:
    enum class Kind { badBackup, missingFile, crypto, wrongPassword };

    static DecryptError badBackup(QString item) { return DecryptError(Kind::badBackup, std::move(item)); }
    static DecryptError missingFile(QString what) { return DecryptError(Kind::missingFile, std::move(what)); }
    static DecryptError crypto(QString step) { return DecryptError(Kind::crypto, std::move(step)); }
    static DecryptError wrongPassword() { return DecryptError(Kind::wrongPassword, QString()); }

    QString description() const override;

    Kind kind;
    QString text;

  private:
    DecryptError(Kind k, QString t) : kind(k), text(std::move(t)) {}
};
