/*
 * Builds the settings tab as four cards and writes a preference as soon as the user picks a value.
 * Each picker handler passes the result of its write to its card, and when that comes back false
 * showStored() returns the pickers to the stored values. updateRestart() works out the restart row
 * from the stored and the running language, and updateHidden() keeps the duplicates button in step
 * with the model. The folder buttons go through the injected services and report in tellShown().
 * The constructor calls these helpers only after creating the widgets they touch.
 */
#include "screens/generalsettings.h"

#include "contacts/contactbackup.h"
#include "core/lang.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/required.h"
#include "state/model.h"
#include "widgets/actionnote.h"
#include "widgets/focus.h"
#include "widgets/pathnote.h"
#include "widgets/segmented.h"
#include "widgets/settingscard.h"
#include "widgets/theme.h"
#include "widgets/ui.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using Theme::TextStyle;

namespace {

// The position in each list is the row in its picker: row 1 of the language picker, "Türkçe",
// stores "tr". Handlers go from row to value and showStored() goes back with indexOf(), so labels
// and values must be reordered together.
const QStringList languageValues = {QString(), QStringLiteral("tr"), QStringLiteral("en")};
const QStringList appearanceValues = {QString(), QStringLiteral("light"), QStringLiteral("dark")};
const QList<int> yearValues = {1, 2, 3, 5};

} // namespace

bool GeneralSettings::restartNeeded(const QString& stored, bool systemIsTR, bool runningTR, bool environmentSet)
{
    // A set environment ends the test at once, so decide() only has to weigh the stored choice and
    // the system. For example, stored "en" while Turkish is running gives false != true, so a
    // restart is offered; going back to "tr" withdraws it.
    return !environmentSet && Lang::decide(std::nullopt, stored, systemIsTR) != runningTR;
}

QString GeneralSettings::dataFolder()
{
    return Paths::dataFolder();
}

QString GeneralSettings::backupsFolder()
{
    // Gives the parent of the backup directory: for "/a/b/c" the result is "/a/b".
    return QFileInfo(ContactBackup::dir()).absolutePath();
}

GeneralSettings::GeneralSettings(Model& model, Services services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services))
{
    // The click handlers call these without testing them, and calling an empty std::function
    // throws. The member is used here because the parameter has already been moved from.
    Required::services("GeneralSettings", services_.relaunch, services_.reveal, services_.openFolder);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    // Language.
    auto* languageCard = new SettingsCard(L("Dil", "Language"));
    language_ = new QComboBox;
    language_->addItems(
        {L("Sistemin diline uy", "Follow the system's language"), QStringLiteral("Türkçe"), QStringLiteral("English")});
    language_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    languageCard->content()->addLayout(SettingsCard::labelled(L("Uygulamanın dili", "App language"), language_));

    restartRow_ = new QWidget;
    auto* restart = new QHBoxLayout(restartRow_);
    restart->setContentsMargins(0, 0, 0, 0);
    restart->setSpacing(6);
    restart->addWidget(Ui::symbol(Symbol::infoCircle, 15, NamedColor::orange));
    restartText_ = Ui::label(QString(), TextStyle::body, NamedColor::orange, true);
    restart->addWidget(restartText_, 1);
    auto* restartButton = Ui::button(L("Yeniden başlat", "Restart now"));
    restart->addWidget(restartButton);
    languageCard->content()->addWidget(restartRow_);
    languageCard->content()->addWidget(
        SettingsCard::note(L("Sistemin dili Türkçe ise uygulama Türkçe, diğer dillerde İngilizce açılır.",
                             "The app opens in Turkish when this computer is set to Turkish, and in English "
                             "otherwise.")));
    v->addWidget(languageCard);
    // activated fires only for a choice made by the user. setCurrentIndex() in showStored()
    // doesn't raise it, so restoring a value can't start another write.
    connect(language_, &QComboBox::activated, this, [this, languageCard](int index) {
        if (!languageCard->saved(Prefs::write(Prefs::language, languageValues.value(index))))
            showStored();
        // Runs after a failed write too: it reads the stored preference again and not the row
        // picked, so the restart row matches what was really kept.
        updateRestart();
    });
    connect(restartButton, &QPushButton::clicked, this, [this] {
        // Only a failure needs handling here. The red text stays until the next updateRestart(),
        // which restores both wording and colour.
        if (!services_.relaunch()) {
            restartText_->setText(L("Yeniden başlatılamadı; uygulamayı kapatıp yeniden aç.",
                                    "Couldn't restart; quit the app and open it again."));
            Theme::setTone(restartText_, NamedColor::red);
        }
    });
    // Called once the row is in the card's layout, since showing a widget that has no parent would
    // open it as a window of its own.
    updateRestart();

    // Appearance.
    auto* appearanceCard = new SettingsCard(L("Görünüm", "Appearance"));
    theme_ = new Segmented({L("Sistemle aynı", "Match the system"), L("Açık", "Light"), L("Koyu", "Dark")});
    theme_->setAccessibleName(L("Tema", "Theme"));
    appearanceCard->content()->addLayout(SettingsCard::labelled(L("Tema", "Theme"), theme_));
    v->addWidget(appearanceCard);
    connect(theme_, &Segmented::chosen, this, [this, appearanceCard](int index) {
        const QString value = appearanceValues.value(index);
        // The theme follows the stored setting by itself.
        if (!appearanceCard->saved(Prefs::write(Prefs::appearance, value)))
            showStored();
    });

    // Cleanup suggestions.
    auto* cleanupCard = new SettingsCard(L("Temizlik önerileri", "Cleanup suggestions"));
    years_ = new QComboBox;
    for (int n : yearValues) {
        const QString digits = QString::number(n);
        years_->addItem(
            L(digits + QStringLiteral(" yıl"), n == 1 ? QStringLiteral("1 year") : digits + QStringLiteral(" years")));
    }
    years_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cleanupCard->content()->addLayout(SettingsCard::labelled(
        L("Şu kadar süredir iletişim kurmadıklarımı aday göster", "Suggest contacts I haven't been in touch with for"),
        years_));
    cleanupCard->content()->addWidget(SettingsCard::note(
        L("\"Temizlik adayları\" listesi bu süreye göre kurulur. Hiç iletişim kaydı olmayanlar her zaman adaydır; "
          "korunanlar hiçbir zaman aday olmaz.",
          "The \"Cleanup candidates\" list is built from this period. Contacts with no record at all are always "
          "candidates; protected contacts never are.")));
    v->addWidget(cleanupCard);
    connect(years_, &QComboBox::activated, this, [this, cleanupCard](int index) {
        // operator[] needs a valid index, and value() would turn a bad one into 0 years and store
        // it. The string lists use value(), which falls back to an empty string.
        if (index < 0 || index >= yearValues.size())
            return;
        if (!cleanupCard->saved(Prefs::write(Prefs::candidateYears, yearValues[index])))
            showStored();
    });

    // Data.
    auto* dataCard = new SettingsCard(L("Veriler", "Data"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* showData = Ui::button(L("Uygulama verisi klasörünü göster", "Show the app data folder"));
    auto* showBackups = Ui::button(L("Yedek klasörünü göster", "Show the backups folder"));
    hidden_ = Ui::button(QString());
    buttons->addWidget(showData);
    buttons->addWidget(showBackups);
    buttons->addWidget(hidden_);
    buttons->addStretch(1);
    dataCard->content()->addLayout(buttons);
    actionNote_ = new ActionNote(model_);
    dataCard->content()->addWidget(actionNote_);
    notShown_ = new PathNote(TextStyle::callout, NamedColor::red);
    notShown_->setObjectName(QStringLiteral("notShown"));
    notShown_->hide();
    dataCard->content()->addWidget(notShown_);
    dataCard->content()->addWidget(SettingsCard::note(
        L("Arşiv, temizlik listesi ve korunanlar listesi yalnızca bu bilgisayarda durur; hiçbir yere gönderilmez.",
          "The archive, the cleanup list and the protected list stay on this computer; nothing is sent anywhere.")));
    v->addWidget(dataCard);
    connect(showData, &QPushButton::clicked, this, [this] {
        const QString folder = dataFolder();
        // The answer comes through a callback that may outlive the tab, so the tab is held by a
        // QPointer and the folder by value.
        services_.reveal(folder, [self = QPointer<GeneralSettings>(this), folder](bool shown) {
            if (self)
                self->tellShown(folder, shown);
        });
    });
    connect(showBackups, &QPushButton::clicked, this, [this] {
        const QString folder = backupsFolder();
        tellShown(folder, services_.openFolder(folder));
    });
    // With the model as context, the connection ends when either the model or the button is
    // destroyed.
    connect(hidden_, &QPushButton::clicked, &model_, [this] {
        // Armed before the reset, so that whatever the model reports during that call finds the
        // note ready.
        actionNote_->arm();
        model_.resetIgnoredDuplicates();
    });
    connect(&model_, &Model::dupIgnoredChanged, this, &GeneralSettings::updateHidden);
    updateHidden();
    showStored();
}

void GeneralSettings::showStored()
{
    // A stored value that isn't in its list gives -1, which leaves a combo box with no row
    // selected: 4 years, for example, shows as blank.
    language_->setCurrentIndex(int(languageValues.indexOf(Lang::preference())));
    theme_->select(int(appearanceValues.indexOf(Prefs::read(Prefs::appearance))));
    years_->setCurrentIndex(int(yearValues.indexOf(Prefs::read(Prefs::candidateYears))));
}

void GeneralSettings::updateRestart()
{
    restartText_->setText(L("Dil değişikliği uygulama yeniden başlayınca geçerli olur.",
                            "The language change takes effect when the app restarts."));
    Theme::setTone(restartText_, NamedColor::orange);
    restartRow_->setVisible(
        restartNeeded(Lang::preference(), Lang::systemIsTR(), Lang::isTR(), Lang::environment().has_value()));
}

void GeneralSettings::tellShown(const QString& folder, bool shown)
{
    // Both folder buttons share this note, so it tells of the latest attempt: a success hides the
    // message an earlier failure left.
    notShown_->setParts(DesktopActions::notShownText(true), folder);
    Focus::setVisible(notShown_, !shown);
}

void GeneralSettings::updateHidden()
{
    // The label and the visibility come from the same count, so the button never shows with a zero
    // in it.
    const qsizetype n = model_.dupIgnored().size();
    Ui::setButtonText(hidden_,
                      L(QStringLiteral("Gizlenen çift kayıtları geri getir (") + Lang::num(n) + QLatin1Char(')'),
                        QStringLiteral("Bring back hidden duplicates (") + Lang::num(n) + QLatin1Char(')')));
    Focus::setVisible(hidden_, n > 0);
}
