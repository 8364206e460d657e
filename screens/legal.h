#pragma once

#include <QString>

// The terms of use and the privacy policy: the version in force and the four texts. The texts use
// the legal viewer's line rules: "# " title, "## " section heading, "- " bullet, anything else a
// paragraph, blank lines between blocks.
namespace Legal {

// The version the terms gate accepts; the main window compares the stored version with it.
inline const QString version = QStringLiteral("1.1");

// The maker the texts name. They name no web address and no mail address of their own: contact
// goes through the details the maker publishes where the application is obtained.
inline const QString maker = QStringLiteral("Vantrell");

const QString& terms();     // Turkish terms of use
const QString& privacy();   // Turkish privacy policy
const QString& termsEN();   // English terms of use
const QString& privacyEN(); // English privacy policy

// The text in the interface language.
const QString& termsText();
const QString& privacyText();

} // namespace Legal
