#pragma once

#include "core/dates.h"
#include "engine/records/people.h"
#include "widgets/yearchart.h"

#include <QList>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// The detail of one person, in the people screen's right column: who they are, their numbers and
// addresses, when they were added to Contacts and first contacted, what each channel holds, the
// contacts per year as a bar chart, and the cleanup, protect and open-in-Contacts actions. Built
// once per person; a marking action or the passing time updates it in place (setMarks, setNow),
// so its scroll position and focus stay. Every value stays in the column: names, addresses,
// numbers and labels are cut short with their whole text as a tooltip.
class PersonDetail : public QScrollArea {
    Q_OBJECT
  public:
    struct Services {
        // Whether a desktop application opens "addressbook:" links; without one the
        // open-in-Contacts action is not offered.
        std::function<bool()> contactsLinkOpens;
        // Hands a card's link to the desktop.
        std::function<void(const QUrl& link)> openContactsLink;
    };

    PersonDetail(const Person& person, bool marked, bool isProtected, Date now, std::function<void(bool)> setProtected,
                 std::function<void(bool)> setMarked, const Services& services, QWidget* parent = nullptr);

    // The chart's points: every per-year entry of every channel (zero counts too), by year, the
    // channels of one year in channel order.
    static QList<YearPoint> points(const Person& person);
    // "Last contact 3 days ago · WhatsApp", or "No contact on record".
    static QString headline(const Person& person, Date now);
    // The first-contact row's text, none when the row is left out.
    static std::optional<QString> firstContactText(const Person& person);
    // For each number, whether its row carries its added-date caption: only when the dated numbers
    // that did not come with a bulk sync were added on at least two different days.
    static QList<bool> numberCaptions(const Person& person);
    // The label of a number's row: the address book's standard labels in the interface language,
    // any other in lower case; "numara" / "number" without one.
    static QString numberLabel(const QString& label);

    // Whether the detail shows exactly this person as it is (same card, numbers, statistics).
    bool shows(const Person& person) const;
    // Follows a change of the person's cleanup and protected marks.
    void setMarks(bool marked, bool isProtected);
    // Follows the clock: the texts that say how long ago something was.
    void setNow(Date now);

    QPushButton* cleanupButton() const { return cleanup_; }
    QPushButton* protectButton() const { return protect_; }
    QPushButton* openButton() const { return open_; }
    YearChart* chart() const { return chart_; }

  private:
    Person person_;
    std::function<void(bool)> setProtected_;
    std::function<void(bool)> setMarked_;
    bool marked_ = false;
    bool protected_ = false;
    QLabel* headline_ = nullptr;
    QLabel* addedAgo_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* cleanup_ = nullptr;
    QPushButton* protect_ = nullptr;
    QPushButton* open_ = nullptr;
    YearChart* chart_ = nullptr;
};
