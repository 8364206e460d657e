#include "contacts/cleanuperror.h"

#include "core/lang.h"

QString CleanupError::description() const
{
    switch (kind) {
    case Kind::protectedListUnreadable:
        return L(QStringLiteral("Korunanlar listesi okunamadığı için hiçbir kişi silinmedi: ") + text,
                 QStringLiteral("No contact was deleted because the protected list couldn't be read: ") + text);
    case Kind::protectedCard: break;
    }
    return L(QStringLiteral("Hiçbir kişi silinmedi: ") + text + QStringLiteral(" korunanlar listesinde."),
             QStringLiteral("No contact was deleted: ") + text + QStringLiteral(" is on the protected list."));
}
