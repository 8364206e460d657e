#pragma once

#include "core/errors.h"

#include <QString>

// The failures of a merge that the merge itself finds, before anything is written.
class MergeError : public KorvaloError {
  public:
    enum class Kind { wouldLose, tooFew };

    // `count` numbers or e-mail addresses of the group would be on no card after the merge.
    static MergeError wouldLose(qsizetype count) { return MergeError(Kind::wouldLose, count); }
    // There is no second card to merge into the kept one.
    static MergeError tooFew() { return MergeError(Kind::tooFew, 0); }

    QString description() const override;

    Kind kind;
    qsizetype count;

  private:
    MergeError(Kind k, qsizetype n) : kind(k), count(n) {}
};
