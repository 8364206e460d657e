#pragma once

class QLineEdit;

// A field that holds a secret (a password): emptied so that nothing typed in it can come back.
namespace SecretField {

// Empties the field and drops its undo and redo history, so that Undo cannot bring the text back.
void wipe(QLineEdit* field);

} // namespace SecretField
