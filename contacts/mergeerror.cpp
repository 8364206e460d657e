/*
 * Turns a failed merge into one message in Turkish or English, picked by L(). The kind selects the
 * sentence, and the header's factories decide what it can draw on: the count for entries that
 * would be lost, the text for the two archive failures, and neither for a missing second card.
 */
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
    case Kind::protectedListUnreadable:
        return L(QStringLiteral("Korunanlar listesi okunamadığı için birleştirme yapılmadı: ") + text,
                 QStringLiteral("Nothing was merged because the protected list couldn't be read: ") + text);
    // `text` stands between two full sentences here, so it has to read as a sentence with its own
    // full stop; the reason in the case above simply ends its message after a colon.
    case Kind::archiveLost:
        return L(
            QStringLiteral("Birleştirme yapılmadı: arşiv kaybolduğu için kimin korunduğu bilinmiyor. ") + text +
                QStringLiteral(
                    " Korvalo bunu Temizlik listem ya da Korunanlar bölmesinde gösterdikten sonra birleştirme yeniden "
                    "yapılabilir."),
            QStringLiteral("Nothing was merged: the archive was lost, so no one can say who was protected. ") + text +
                QStringLiteral(" Merging works again once Korvalo has shown this on its My cleanup list or "
                               "Protected pane."));
    case Kind::tooFew: break;
    }
    return L("Bu grupta rehberde birleştirilecek ikinci bir kart bulunamadı. Yenile'ye basıp tekrar dene.",
             "No second card to merge was found in Contacts for this group. Click Refresh and try again.");
}
