/*
 * Builds the settings tab for updates and keeps two stored values behind it: the reminder interval
 * in days and the moment of the last look at the download page. Opening the page, or trying to in
 * a build without an address, stores the current time as the last look. Choosing a reminder stores
 * the interval and, if there was no usable last look, the current time too. Both paths pass the
 * outcome of their writes to the card concerned and then call updateLastChecked(), which reads the
 * stored moment again.
 */
#include "screens/updatesettings.h"

#include "core/dates.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/required.h"
#include "screens/changelog.h"
#include "state/model.h"
#include "widgets/settingscard.h"
#include "widgets/ui.h"

#include "version.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

using Theme::TextStyle;

namespace {

// Indexed by the picker's position, so the order must match the entries added to reminder_: 0 is
// off, then 30 and 90 days. A new interval needs a change in both places.
const QList<int> reminderValues = {0, 30, 90};

// The reminder picker's entry for the stored setting (-1 for a value it does not offer).
int storedReminder()
{
    // A stored 30 gives index 1; a stored 45 gives -1, which leaves the picker without a
    // selection.
    return int(reminderValues.indexOf(Prefs::read(Prefs::updateReminderDays)));
}

// The stored moment of the last look, in seconds since 1970; none for 0 (never) and for a value
// no calendar holds (infinite, 1e300, before year 1 or after 9999 in a damaged settings file).
std::optional<double> lastLook()
{
    const double at = Prefs::read(Prefs::updateCheckedAt);
    // Written as !(at > 0) so that a NaN is turned away too: it would pass a test for at <= 0.
    if (!(at > 0) || !Dates::usable(Dates::fromUnix(at)))
        return std::nullopt;
    return at;
}

} // namespace

QString UpdateSettings::version()
{
    // Taken from the running application object, so it is empty unless the program set its version
    // at startup.
    return QCoreApplication::applicationVersion();
}

QString UpdateSettings::build()
{
    return QString::fromUtf8(Version::build);
}

UpdateSettings::UpdateSettings(Model& model, Services services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services))
{
    // Names the two callbacks but not the page addresses, which may be empty. The members are used
    // because the parameter has been moved from.
    Required::services("UpdateSettings", services_.open, services_.now);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    // Version.
    auto* versionCard = versionCard_ = new SettingsCard(L("Sürüm", "Version"));
    versionCard->content()->addWidget(
        Ui::label(L(QStringLiteral("Kurulu sürüm: ") + version() + QStringLiteral(" (derleme ") + build() + u')',
                    QStringLiteral("Installed version: ") + version() + QStringLiteral(" (build ") + build() + u')'),
                  TextStyle::body));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* open = new QPushButton(L("İndirme sayfasını aç", "Open the download page"));
    Ui::makeProminent(open);
    row->addWidget(open);
    // Starts empty; updateLastChecked() at the end of the constructor fills it or hides it.
    lastChecked_ = Ui::label(QString(), TextStyle::callout, NamedColor::secondary);
    row->addWidget(lastChecked_);
    row->addStretch(1);
    versionCard->content()->addLayout(row);
    noPage_ = Ui::label(L("Bu derlemede indirme sayfasının adresi yok: yeni sürümü bu uygulamayı edindiğin yerde ara.",
                          "This build names no download page: look for a new version where you got this app."),
                        TextStyle::callout, NamedColor::orange, true);
    // Stays hidden until a click on the button finds no usable address.
    noPage_->hide();
    versionCard->content()->addWidget(noPage_);
    versionCard->content()->addWidget(SettingsCard::note(
        L("Bu uygulama internete bağlanmadığı için yeni sürüm olup olmadığını kendisi denetleyemez. İndirme "
          "sayfasındaki sürüm kurulu olandan yüksekse yeni paketi indirip kurarsın; verilerin ve ayarların yerinde "
          "kalır.",
          "Because this app doesn't connect to the internet, it can't check for a new version by itself. When the "
          "version on the download page is higher than the installed one, download the new package and install it; "
          "your data and settings stay in place.")));
    v->addWidget(versionCard);
    connect(open, &QPushButton::clicked, this, &UpdateSettings::openDownloadPage);

    // Reminder.
    auto* reminderCard = reminderCard_ = new SettingsCard(L("Hatırlatma", "Reminder"));
    reminder_ = new QComboBox;
    reminder_->addItems({L("Kapalı", "Off"), L("30 günde bir", "Every 30 days"), L("90 günde bir", "Every 90 days")});
    reminder_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    reminder_->setCurrentIndex(storedReminder());
    reminderCard->content()->addLayout(
        SettingsCard::labelled(L("Yeni sürüme bakmayı hatırlat", "Remind me to look for a new version"), reminder_));
    reminderCard->content()->addWidget(
        SettingsCard::note(L("Hatırlatma uygulamanın kenar çubuğunda görünür; hiçbir sunucuya bağlanılmaz.",
                             "The reminder appears in the app's sidebar; no server is contacted.")));
    v->addWidget(reminderCard);
    // activated fires for the user's choice, not for setCurrentIndex(), so setting the picker from
    // the stored value, here or after a failed write, does not come back as a new choice.
    connect(reminder_, &QComboBox::activated, this, &UpdateSettings::reminderChosen);

    // Release notes.
    auto* notesCard = new SettingsCard(L("Sürüm notları", "Release notes"));
    notesCard->content()->setSpacing(4);
    for (const Changelog::Entry& entry : Changelog::entries()) {
        QLabel* version = Ui::label(entry.version, TextStyle::callout);
        version->setFont(Theme::font(TextStyle::callout, QFont::DemiBold));
        notesCard->content()->addWidget(version);
        for (const QString& item : entry.items)
            notesCard->content()->addWidget(
                Ui::label(QStringLiteral("• ") + item, TextStyle::callout, std::nullopt, true));
    }
    v->addWidget(notesCard);

    // Needs lastChecked_ to exist, and gives the line its first text or hides it.
    updateLastChecked();
}

void UpdateSettings::openDownloadPage()
{
    // The language is looked up at each click. Strict mode makes a malformed address invalid,
    // where the tolerant mode would try to repair it.
    const QUrl page(Lang::isTR() ? services_.pageTR : services_.pageEN, QUrl::StrictMode);
    // A build without an address has nothing to open, and says where to look instead; the look
    // counts as taken all the same, so that a due reminder can be put off with this button.
    const bool none = page.isEmpty() || !page.isValid();
    noPage_->setVisible(none);
    // The page's answer does not matter: the look counts as taken, and the reminder starts again.
    if (!none)
        services_.open(page);
    // The write answers a failure text or nothing, and the card is told which.
    versionCard_->saved(Prefs::write(Prefs::updateCheckedAt, services_.now()));
    updateLastChecked();
}

void UpdateSettings::reminderChosen(int index)
{
    // Keeps an index of -1, or one past the list, from reaching the lookup below.
    if (index < 0 || index >= reminderValues.size())
        return;
    const int days = reminderValues[index];
    // Choosing the current entry again writes nothing.
    if (days == Prefs::read(Prefs::updateReminderDays))
        return;
    // Holds the first failure: the second write is tried only if this one succeeded. Going from 30
    // to 90 days with a usable last look leaves that moment as it is, so the interval still counts
    // from it.
    std::optional<QString> failed = Prefs::write(Prefs::updateReminderDays, days);
    // Turned on for the first time: the interval starts now instead of being due at once.
    if (!failed && days > 0 && !lastLook())
        failed = Prefs::write(Prefs::updateCheckedAt, services_.now());
    // Goes back to what is stored, not to the previous choice: if only the second write failed,
    // the new interval has been saved and the picker keeps showing it.
    if (!reminderCard_->saved(failed))
        reminder_->setCurrentIndex(storedReminder());
    // The choice may have stored a first look, which makes the line appear.
    updateLastChecked();
}

void UpdateSettings::updateLastChecked()
{
    const std::optional<double> at = lastLook();
    // Without a usable moment the line is hidden and its old text left alone.
    lastChecked_->setVisible(at.has_value());
    if (!at)
        return;
    const Lang::DateFormatter format =
        Lang::dateFormatter(QStringLiteral("d MMMM yyyy"), QStringLiteral("MMMM d, yyyy"));
    // Seconds become milliseconds, 1700000000.5 giving 1700000000500, and the date is shown in
    // local time. lastLook() has to filter first: a value like 1e300 would not fit the 64-bit
    // integer.
    const QString date = format.format(QDateTime::fromMSecsSinceEpoch(qint64(*at * 1000)));
    lastChecked_->setText(L(QStringLiteral("Son bakış: ") + date, QStringLiteral("Last checked: ") + date));
}
