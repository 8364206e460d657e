#pragma once

#include "platform/contact.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What a deletion will remove, and whom it skips and why. The empty plan is a valid value.
struct DeletePlan {
    // The cards to delete: people in the order given, each person's in the order of its card ids.
    QList<Contact> cards;
    // The ids of the people with at least one card in `cards`.
    QSet<QString> personIDs;
    // One line per such person, in the same order: "Name — first number" and, for two or more
    // cards, " (3 cards)".
    QStringList lines;
    // How many of the chosen people are numbers known only from the records.
    int notInContacts = 0;
    // Display names of people in Contacts none of whose cards was found.
    QStringList notFound;
    // Display names of people in Contacts whose fetched cards all share no number or address
    // with them (edited since the load).
    QStringList mismatched;
    // Display names of people skipped because they or one of their cards are protected.
    QStringList protectedNames;
};
