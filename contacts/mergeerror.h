#pragma once

#include "core/errors.h"

#include <QString>

// The failures of a merge that the merge itself finds, before anything is written.
class MergeError : public KorvaloError {
  public:
    enum class Kind { wouldLose, tooFew, protectedListUnreadable, archiveLost };

    // `count` numbers or e-mail addresses of the group would be on no card after the merge.
    static MergeError wouldLose(qsizetype count) { return MergeError(Kind::wouldLose, count); }
    // There is no second card to merge into the kept one.
    static MergeError tooFew() { return MergeError(Kind::tooFew, 0); }
    // A merge deletes cards, so it waits, as a deletion does, while nobody can say who is
    // protected: the archive's list cannot be read (why, in `text`), or the archive was lost and
    // the user has not been shown it yet (its line, in `text`).
    static MergeError protectedListUnreadable(QString reason)
    {
        return MergeError(Kind::protectedListUnreadable, 0, std::move(reason));
    }
    static MergeError archiveLost(QString line) { return MergeError(Kind::archiveLost, 0, std::move(line)); }

    QString description() const override;

    Kind kind;
    qsizetype count;
    QString text;

  private:
    MergeError(Kind k, qsizetype n, QString t = {}) : kind(k), count(n), text(std::move(t)) {}
};
