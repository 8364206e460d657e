#include "contacts/mergeerror.h"

#include "core/lang.h"

QString MergeError::description() const
{
    switch (kind) {
    case Kind::wouldLose: {
        // Plain digits and the plural in English whatever the count.
        const QString n = QString::number(count);
        return L(QStringLiteral("Birleştirme yapılmadı: ") + n + QStringLiteral(" numara ya da e-posta kaybolacaktı."),
                 QStringLiteral("Nothing was merged: ") + n +
                     QStringLiteral(" numbers or email addresses would have been lost."));
    }
    case Kind::tooFew: break;
    }
    return L("Bu grupta rehberde birleştirilecek ikinci bir kart bulunamadı. Yenile'ye basıp tekrar dene.",
             "No second card to merge was found in Contacts for this group. Click Refresh and try again.");
}
