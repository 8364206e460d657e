/*
 * Puts a refused deletion into the sentence the user reads, in Turkish or English, by choosing on
 * the kind and setting the carried text into it.
 */
#include "contacts/cleanuperror.h"

#include "core/lang.h"

QString CleanupError::description() const
{
    switch (kind) {
    case Kind::protectedListUnreadable:
        return L(QStringLiteral("Korunanlar listesi okunamadığı için hiçbir kişi silinmedi: ") + text,
                 QStringLiteral("No contact was deleted because the protected list couldn't be read: ") + text);
    case Kind::archiveLost:
        return L(QStringLiteral("Hiçbir kişi silinmedi: arşiv kaybolduğu için kimin korunduğu bilinmiyor. ") + text +
                     QStringLiteral(
                         " Korvalo bunu Temizlik listem ya da Korunanlar bölmesinde gösterdikten sonra silme yeniden "
                         "yapılabilir."),
                 QStringLiteral("No contact was deleted: the archive was lost, so no one can say who was protected. ") +
                     text +
                     QStringLiteral(" Deleting works again once Korvalo has shown this on its My cleanup list or "
                                    "Protected pane."));
    // Leaves the switch for the return below, so the function ends in a return for each kind; with
    // no default, a compiler that checks enum switches can point out a kind added later.
    case Kind::protectedCard: break;
    }
    // The text is a card's name here and opens the second sentence as its subject.
    return L(QStringLiteral("Hiçbir kişi silinmedi: ") + text + QStringLiteral(" korunanlar listesinde."),
             QStringLiteral("No contact was deleted: ") + text + QStringLiteral(" is on the protected list."));
}
