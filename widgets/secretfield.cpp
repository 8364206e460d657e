#include "widgets/secretfield.h"

#include <QLineEdit>

namespace SecretField {

void wipe(QLineEdit* field)
{
    if (!field)
        return;
    // setText, unlike clear(), starts the history afresh.
    field->setText(QString());
}

} // namespace SecretField
