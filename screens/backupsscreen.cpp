/*
 * Makes backups of the contacts, lists them beside those written before deletions and merges, and
 * keeps the reminder settings. The cards are built once; after that, actions change the stored
 * preferences or the screen's fields and refresh() redraws from these and the model's list.
 * Backing up, moving to the Trash and asking for notifications run on workers tied to the model,
 * so their results reach the list and the reminder even when the screen is gone, which a QPointer
 * tells. After a change to the files, the model reads its list again first and the reminder is
 * rescheduled from that.
 */
#include "screens/backupsscreen.h"

#include "contacts/contactbackup.h"
#include "contacts/restore.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/required.h"
#include "state/datetexts.h"
#include "state/model.h"
#include "state/offthread.h"
#include "widgets/card.h"
#include "widgets/focus.h"
#include "widgets/pathnote.h"
#include "widgets/sheet.h"
#include "widgets/spinner.h"
#include "widgets/symbols.h"
#include "widgets/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using Theme::TextStyle;

namespace {

using Ui::wrapped;

// A small button that shows only a symbol, with a tooltip saying what it does.
QPushButton* symbolButton(Symbol symbol, const QString& tip, const QString& name)
{
    auto* b = new QPushButton(Symbols::glyph(symbol));
    b->setFont(Symbols::font(15));
    b->setToolTip(tip);
    // The button's text is a bare glyph, which tells a screen reader nothing, so the tooltip's
    // words serve as its name too.
    b->setAccessibleName(tip);
    b->setObjectName(name);
    b->setFixedSize(28, 24);
    return b;
}

// Why the reminder was turned off at start, until a screen has said so.
std::optional<QString>& reminderTurnedOff()
{
    // Lives as long as the process, so a reason told before a screen exists can wait for one. It
    // has no lock and belongs to the main thread.
    static std::optional<QString> why;
    return why;
}

// "ve 3 eski yedek daha" / "and 3 older backups": the entries a list leaves out.
QLabel* remaining(qsizetype count)
{
    // Called when a list is longer than the rows shown, so the count is at least 1.
    return wrapped(
        L(QStringLiteral("ve ") + QString::number(count) + QStringLiteral(" eski yedek daha"),
          QStringLiteral("and ") + enCount(count, QStringLiteral("older backup"), QStringLiteral("older backups"))),
        TextStyle::caption, NamedColor::tertiary, QStringLiteral("remaining"));
}

// Outlives the screen: a backup that ends after the screen went away still refreshes the list and
// reschedules the reminder. After a change to the files it runs once the model's list that follows
// the change is in (Model::rereadBackups), never right after asking for it.
void rescheduleFor(const Model& model, const BackupsScreen::Services& services)
{
    services.reschedule(model.backupFiles(), model.now());
}

} // namespace

// ---- Services -----------------------------------------------------------------------------------

const QList<int>& BackupsScreen::reminderChoices()
{
    // 0 stands for no reminder, the others are days. The numbers themselves are stored as the
    // preference and held by the picker's entries.
    static const QList<int> choices{0, 30, 90, 180};
    return choices;
}

QString BackupsScreen::dateText(Date date)
{
    static const Lang::DateFormatter format =
        Lang::dateFormatter(QStringLiteral("d MMMM yyyy, HH:mm"), QStringLiteral("MMMM d, yyyy 'at' h:mm a"));
    // Turned into local time before it is formatted, so the list shows the hour by the user's own
    // clock.
    return format.format(Dates::toDateTime(date).toLocalTime());
}

QString BackupsScreen::sizeText(qint64 bytes)
{
    // As file managers show sizes: decimal units, in the system's own locale.
    const QLocale system = QLocale::system();
    // Below a million bytes there are no decimals, from there on one: 250000 gives 250 kB and
    // 2500000 gives 2.5 MB, with the decimal sign of the system's locale.
    return system.formattedDataSize(bytes, bytes < 1000 * 1000 ? 0 : 1, QLocale::DataSizeSIFormat);
}

// ---- Screen -------------------------------------------------------------------------------------

BackupsScreen::BackupsScreen(Model& model, Services services, bool embedded, QWidget* parent)
    : ScreenColumn(760, parent), model_(model), embedded_(embedded), services_(std::move(services))
{
    // Most of these are first called by a click or on a worker, where an empty one would throw far
    // from its cause; so they are checked before anything is built.
    Required::services("BackupsScreen", services_.contactsAccess, services_.requestContactsAccess, services_.fetchAll,
                       services_.write, services_.reschedule, services_.requestNotifications,
                       services_.notificationRefusal, services_.deletedFiles, services_.reveal, services_.moveToTrash,
                       services_.restore);
    setWindowTitle(L("Rehber yedeği", "Contacts backup"));
    // Built once; what changes is brought up to date in place (refresh()). The deletion backups
    // are read off the main thread and listed when they come.
    QVBoxLayout* v = column();
    // Being embedded changes just this: the title is left out, and the rest is built the same way.
    if (!embedded_) {
        QLabel* title = Ui::label(L("Rehber yedeği", "Contacts backup"), TextStyle::largeTitle, std::nullopt, true);
        title->setFont(Theme::font(TextStyle::largeTitle, QFont::Bold));
        title->setObjectName(QStringLiteral("title"));
        v->addWidget(title);
    }
    v->addWidget(wrapped(L("Rehberinin tamamını tek dosya olarak bu bilgisayara kaydeder. Dosya hiçbir yere "
                           "gönderilmez; geri yüklemek için aşağıdaki listeden \"Geri yükle\"yi kullan.",
                           "Saves all of your Contacts to this computer as a single file. The file isn't sent "
                           "anywhere; to restore, use \"Restore\" in the list below."),
                         TextStyle::body, NamedColor::secondary, QStringLiteral("intro")));
    // Both cards must be made before the first refresh(), which writes to their widgets without
    // asking whether they exist.
    v->addWidget(backupCard());
    v->addWidget(reminderCard());
    // Stays empty until refresh() has files to list; the place of the lists between the reminder
    // card and the stretch is fixed here.
    lists_ = new QVBoxLayout;
    lists_->setSpacing(16);
    v->addLayout(lists_);
    v->addStretch(1);
    connect(&model_, &Model::backupFilesChanged, this, &BackupsScreen::refresh);
    connect(&model_, &Model::resultChanged, this, &BackupsScreen::refresh);
    // Other preferences don't show on this screen, so their changes are passed over.
    connect(&model_, &Model::preferencesChanged, this, [this](const QString& key) {
        if (key == Prefs::reminderDays.key || key == Prefs::systemNotification.key)
            refresh();
    });
    // The answer comes later. Until then deleted_ is empty and refresh() makes no card for it.
    readDeleted();
    refresh();
}

void BackupsScreen::readDeleted()
{
    // Only the latest read is shown: one asked for after a move knows of the move.
    const int read = ++deletedRead_;
    // Tied to the screen rather than to the model, unlike the changes to files below: without a
    // screen the answer is of no use to anyone.
    OffThread::run(
        this, [list = services_.deletedFiles] { return list(); },
        [this, read](const QList<BackupFile>& files) {
            // If read 2 is running when a move starts read 3, the counter stands at 3. Whenever
            // the answer to 2 comes, its number no longer matches, so it can't bring the moved
            // file back into the list.
            if (read != deletedRead_)
                return;
            deleted_ = files;
            refresh();
        });
}

void BackupsScreen::showEvent(QShowEvent* event)
{
    ScreenColumn::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. The user hasn't left the screen then, so its note stays.
    if (event->spontaneous())
        return;
    // Kept while away: shown again, it starts without the last note, as a new screen did; a
    // reminder turned off at start is told here once.
    note_.reset();
    // Takes the waiting reason and empties its place in one step. With none waiting, this also
    // clears the problem shown last time.
    reminderProblem_ = std::exchange(reminderTurnedOff(), std::nullopt);
    // Access may have changed in the meantime; start() looks again when a backup is asked for.
    accessDenied_ = false;
    // Both lists are read again off the main thread, each shown when it comes.
    readDeleted();
    model_.rereadBackups();
    // Shows at once what is known now, without waiting for either list.
    refresh();
}

// Sets the widgets from the present state, whatever was shown before, so it may be called after
// any change and more than once. It must run on the main thread, after both cards have been built.
void BackupsScreen::refresh()
{
    // The backup card.
    const QList<BackupFile>& files = model_.backupFiles();
    // Starts from the good case, which is left when there is no backup or the latest one is due
    // for renewal by the chosen interval.
    Symbol symbol = Symbol::checkmarkSealFill;
    NamedColor tone = NamedColor::green;
    if (files.isEmpty()) {
        symbol = Symbol::exclamationmarkTriangleFill;
        tone = NamedColor::orange;
    } else if (model_.backupDue(Prefs::read(Prefs::reminderDays))) {
        symbol = Symbol::clockBadgeExclamationmarkFill;
        tone = NamedColor::orange;
    }
    status_->setText(Symbols::glyph(symbol));
    // The text is a glyph from the symbol font; the property says by name which one it is.
    status_->setProperty("symbol", symbolName(symbol));
    Theme::setTone(status_, tone);
    if (files.isEmpty()) {
        headline_->setText(L("Henüz yedek alınmadı", "No backup yet"));
        detail_->setText(L("Kişi silmeden önce bir yedek alman önerilir.",
                           "It's a good idea to make a backup before deleting contacts."));
    } else {
        // Takes the first file as the latest, so the model's list has to run from newest to
        // oldest. The test above makes sure there is one.
        const Date last = files.first().date;
        headline_->setText(L("Son yedek: ", "Last backup: ") + dateText(last));
        detail_->setText(DateTexts::longText(last, model_.now()));
    }
    busySpinner_->setVisible(busy_);
    // Disabled while a backup runs, so that a second one can't be started beside it.
    backUpNow_->setEnabled(!busy_);
    noteRow_->setVisible(note_.has_value());
    if (note_) {
        const NamedColor color = noteIsError_ ? NamedColor::red : NamedColor::green;
        noteIcon_->setText(Symbols::glyph(noteIsError_ ? Symbol::xmarkOctagonFill : Symbol::checkmarkCircleFill));
        Theme::setTone(noteIcon_, color);
        noteText_->setText(*note_, notePath_);
        noteText_->setTone(color);
    }
    accessDeniedText_->setVisible(accessDenied_);

    // The reminder card.
    const int days = Prefs::read(Prefs::reminderDays);
    {
        // Putting the stored value in isn't a choice by the user, so the picker's signals are held
        // back until this block ends.
        const QSignalBlocker quiet(reminderPicker_);
        // Looks the number up among the entries' data. A stored value that isn't one of the
        // choices gives -1, which leaves the picker blank.
        reminderPicker_->setCurrentIndex(reminderPicker_->findData(days));
    }
    // Setting it from code doesn't emit clicked, so this can't start setSystemNotification(). It
    // is also what puts the tick back to the stored choice after a failed write.
    systemNotification_->setChecked(Prefs::read(Prefs::systemNotification));
    // With the reminder off the switch can't be used, but its tick still shows the stored choice.
    Focus::setEnabled(systemNotification_, days != 0);
    reminderNote_->setText(reminderProblem_.value_or(QString()));
    Focus::setVisible(reminderNote_, reminderProblem_.has_value());

    // A list is made anew only when its files changed, so that a load leaves it, and the focus
    // in it, as it was.
    const auto place = [this](QWidget*& shown, QList<BackupFile>& listed, const QList<BackupFile>& now, bool deletions,
                              int at) {
        // When both lists are empty no card exists, so this doesn't return; what follows then has
        // nothing to remove or to insert.
        if (shown && listed == now)
            return;
        listed = now;
        // An empty list gets no card, as listCard() reads the first file.
        QWidget* next = now.isEmpty() ? nullptr : listCard(now, deletions);
        // The old card goes before the new one is put in, so that the position below is counted
        // without it.
        if (shown)
            Ui::discard(lists_, shown);
        shown = next;
        if (next)
            Ui::insert(lists_, std::min(at, lists_->count()), next);
    };
    place(backupsList_, listedBackups_, files, false, 0);
    // Must follow the line above, which decides whether the first card exists. With backups
    // listed, this card goes to position 1, otherwise to 0; backups that appear later are inserted
    // at 0 and push it down.
    place(deletedList_, listedDeleted_, deleted_, true, backupsList_ ? 1 : 0);
}

// Makes the widgets and keeps pointers to those that change. Their texts and symbols here are
// placeholders until the first refresh().
QWidget* BackupsScreen::backupCard()
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("backupCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    status_ = Ui::symbol(Symbol::checkmarkSealFill, 30, NamedColor::green);
    status_->setObjectName(QStringLiteral("status"));
    head->addWidget(status_);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    headline_ = Ui::label(QString(), TextStyle::headline, std::nullopt, true);
    detail_ = Ui::label(QString(), TextStyle::callout, NamedColor::secondary, true);
    headline_->setObjectName(QStringLiteral("headline"));
    detail_->setObjectName(QStringLiteral("detail"));
    lines->addWidget(headline_);
    lines->addWidget(detail_);
    head->addLayout(lines, 1);
    busySpinner_ = new Spinner(18);
    busySpinner_->setObjectName(QStringLiteral("busy"));
    head->addWidget(busySpinner_);
    backUpNow_ = new QPushButton(L("Şimdi yedekle", "Back up now"));
    backUpNow_->setObjectName(QStringLiteral("backUpNow"));
    Ui::makeProminent(backUpNow_);
    backUpNow_->setMinimumHeight(34);
    connect(backUpNow_, &QPushButton::clicked, this, &BackupsScreen::start);
    head->addWidget(backUpNow_);
    v->addLayout(head);

    // A widget of its own, so that the icon and the text are shown and hidden together and take no
    // room while there is no note.
    noteRow_ = new QWidget;
    auto* row = new QHBoxLayout(noteRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    noteIcon_ = Ui::symbol(Symbol::checkmarkCircleFill, 15, NamedColor::green);
    row->addWidget(noteIcon_, 0, Qt::AlignTop);
    noteText_ = new PathNote(TextStyle::body, NamedColor::green);
    noteText_->setObjectName(QStringLiteral("note"));
    row->addWidget(noteText_, 1);
    v->addWidget(noteRow_);
    // Here no settings page grants access: the address book's file permissions decide.
    accessDeniedText_ = new PathNote(TextStyle::body, NamedColor::secondary);
    accessDeniedText_->setObjectName(QStringLiteral("accessDenied"));
    accessDeniedText_->setParts(L("Rehbere erişilemiyor. Hesabın bu klasördeki rehber dosyalarını okuyup yazabilmeli:",
                                  "Contacts can't be opened. Your account must be able to read and write the address "
                                  "book files in this folder:"),
                                Paths::addressBookDir());
    v->addWidget(accessDeniedText_);
    v->addWidget(wrapped(L("Yedekte adlar, numaralar, e-postalar ve adresler bulunur; kişi fotoğrafları ve notlar "
                           "dahil olmayabilir.",
                           "The backup contains names, numbers, emails and addresses; contact photos and notes may "
                           "not be included."),
                         TextStyle::caption, NamedColor::tertiary));
    return card;
}

QWidget* BackupsScreen::reminderCard()
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("reminderCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    v->addWidget(Ui::label(L("Hatırlatma", "Reminder"), TextStyle::headline));

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(
        Ui::label(L("Yedek bu kadar eskiyince hatırlat", "Remind me when the backup is this old"), TextStyle::body));
    reminderPicker_ = new QComboBox;
    reminderPicker_->setObjectName(QStringLiteral("reminderDays"));
    // The number goes in as the entry's data. Storing and finding a choice work with that, so the
    // visible text can be in either language.
    for (int choice : reminderChoices())
        reminderPicker_->addItem(choice == 0 ? L("Kapalı", "Off")
                                             : L(QString::number(choice) + QStringLiteral(" gün"),
                                                 QString::number(choice) + QStringLiteral(" days")),
                                 choice);
    reminderPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is emitted for a choice by the user and not for setCurrentIndex(). It also comes
    // when the same entry is picked again, which setReminderDays() passes over.
    connect(reminderPicker_, &QComboBox::activated, this,
            [this](int index) { setReminderDays(reminderPicker_->itemData(index).toInt()); });
    row->addWidget(reminderPicker_);
    row->addStretch(1);
    v->addLayout(row);

    systemNotification_ = new QCheckBox(L("Uygulama kapalıyken de masaüstü bildirimiyle hatırlat",
                                          "Also remind me with a desktop notification when the app is closed"));
    systemNotification_->setObjectName(QStringLiteral("systemNotification"));
    // clicked rather than toggled: refresh() sets the tick from code, and toggled would take that
    // for an answer by the user.
    connect(systemNotification_, &QCheckBox::clicked, this, &BackupsScreen::setSystemNotification);
    v->addWidget(systemNotification_);
    reminderNote_ = wrapped(QString(), TextStyle::callout, NamedColor::red, QStringLiteral("reminderNote"));
    reminderNote_->hide();
    v->addWidget(reminderNote_);
    v->addWidget(wrapped(L("Hatırlatma, uygulamanın içinde kenar çubuğunda görünür. Bildirimler bu bilgisayarda "
                           "zamanlanır; bir sunucudan gönderilmez.",
                           "The reminder appears in the sidebar inside the app. Notifications are scheduled on this "
                           "computer; they aren't sent from a server."),
                         TextStyle::caption, NamedColor::tertiary));
    return card;
}

// Needs at least one file. The card isn't changed afterwards: when the files differ, refresh()
// makes another in its place.
QWidget* BackupsScreen::listCard(const QList<BackupFile>& files, bool deletions)
{
    auto* card = new Card;
    card->setObjectName(deletions ? QStringLiteral("deletedCard") : QStringLiteral("backupsCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(
        wrapped(deletions ? L("Silinen ve birleştirilen kişilerin yedekleri", "Backups of deleted and merged contacts")
                          : L("Yedekler", "Backups"),
                TextStyle::headline, std::nullopt),
        1);
    QPushButton* folder = Ui::button(L("Klasörü göster", "Show folder"));
    folder->setObjectName(QStringLiteral("showFolder"));
    // Copied for the button, because the list it comes from may be replaced while the card is
    // still there. Any file of the list would do, as its folder is what is shown.
    const QString newestPath = files.first().path;
    connect(folder, &QPushButton::clicked, this, [this, newestPath] { reveal(newestPath, true); });
    header->addWidget(folder, 0, Qt::AlignTop);
    v->addLayout(header);
    if (deletions)
        v->addWidget(wrapped(L("Her silme ve birleştirmeden önce o kişilerin yedeği buraya yazılır. Yanlışlıkla "
                               "sildiğin birini buradan geri getirebilirsin.",
                               "Before every delete and merge, a backup of those contacts is written here. You can "
                               "bring back someone you deleted by mistake from here."),
                             TextStyle::caption, NamedColor::tertiary));

    // The rows are the front of the list, thus the newest files. If shownRows were 10, 12 files
    // would give 10 rows and the line "and 2 older backups".
    for (qsizetype i = 0; i < files.size() && i < shownRows; ++i) {
        const BackupFile& file = files[i];
        // Plain backups carry no kind. Among the others, whatever isn't recognised as a merge
        // backup is labelled as a deletion.
        if (!deletions)
            v->addWidget(fileRow(file, Symbol::docTextFill, {}));
        else if (Restore::isMergeBackup(file))
            v->addWidget(fileRow(file, Symbol::arrowTriangleMerge, L("birleştirme", "merge")));
        else
            v->addWidget(fileRow(file, Symbol::trash, L("silme", "delete")));
    }
    if (files.size() > shownRows)
        v->addWidget(remaining(files.size() - shownRows));
    return card;
}

// The buttons keep copies of the file or its path, not references to the list, which may be
// replaced while the row is still on view.
QWidget* BackupsScreen::fileRow(const BackupFile& file, Symbol icon, const QString& kind)
{
    auto* row = new QWidget;
    // The file's name makes the row's object name differ from those of its neighbours; the widgets
    // inside have the same names in every row.
    row->setObjectName(QStringLiteral("file:") + QFileInfo(file.path).fileName());
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    QLabel* symbol = Ui::symbol(icon, 16, NamedColor::secondary);
    symbol->setFixedWidth(18);
    symbol->setObjectName(QStringLiteral("icon"));
    symbol->setProperty("symbol", symbolName(icon));
    h->addWidget(symbol);
    QLabel* date = Ui::label(dateText(file.date), TextStyle::body);
    date->setObjectName(QStringLiteral("date"));
    h->addWidget(date);
    if (!kind.isEmpty()) {
        QLabel* label = Ui::label(kind, TextStyle::caption, NamedColor::tertiary);
        label->setObjectName(QStringLiteral("kind"));
        h->addWidget(label);
    }
    h->addStretch(1);
    QLabel* size = Ui::label(sizeText(file.size), TextStyle::body, NamedColor::secondary);
    size->setObjectName(QStringLiteral("size"));
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(size);

    QPushButton* restore = Ui::button(L("Geri yükle…", "Restore…"));
    restore->setObjectName(QStringLiteral("restore"));
    // The screen and the model are handed over with the file: what follows a restore is up to the
    // service.
    connect(restore, &QPushButton::clicked, this, [this, file] { services_.restore(this, model_, file); });
    h->addWidget(restore);
    QPushButton* show =
        symbolButton(Symbol::folder, L("Dosya yöneticisinde göster", "Show in file manager"), QStringLiteral("reveal"));
    connect(show, &QPushButton::clicked, this, [this, path = file.path] { reveal(path, false); });
    h->addWidget(show);
    QPushButton* trash = symbolButton(Symbol::trash, L("Çöp Kutusu'na at", "Move to Trash"), QStringLiteral("trash"));
    connect(trash, &QPushButton::clicked, this, [this, file] { confirmTrash(file); });
    h->addWidget(trash);
    return row;
}

// ---- Back up now ----------------------------------------------------------------------------------

void BackupsScreen::start()
{
    // The last result is dropped first, so that an old success or failure doesn't stand beside the
    // new attempt.
    note_.reset();
    accessDenied_ = false;
    const AuthorizationStatus status = services_.contactsAccess();
    // run() refreshes by itself, so the cleared note goes from view without a call here.
    if (status == AuthorizationStatus::authorized)
        return run();
    // Access is asked for just while it is undecided. In any other state but authorized, the text
    // with the folder is shown instead.
    if (status != AuthorizationStatus::notDetermined) {
        accessDenied_ = true;
        return refresh();
    }
    // Set before asking, so that the button is off and the spinner shown while the question is
    // open. run() sets it again after a yes.
    busy_ = true;
    refresh();
    const bool granted = services_.requestContactsAccess();
    busy_ = false;
    if (granted)
        return run();
    accessDenied_ = true;
    refresh();
}

// Expects access to have been granted. Success and failure come back in one result, and both end
// in a note.
void BackupsScreen::run()
{
    busy_ = true;
    refresh();
    struct Outcome {
        qsizetype count = 0;
        QString path;
        QString failure;
    };
    // The worker and the answers use copies, since the screen's own services go away with it.
    const Services services = services_;
    // Read here on the main thread, so that the worker doesn't touch the model.
    const Date now = model_.now();
    QPointer<BackupsScreen> self(this);
    Model* model = &model_;
    OffThread::run(
        model,
        [services, now] {
            Outcome outcome;
            try {
                // Reading the contacts and writing the file happen in this one call. If either
                // throws, the count stays 0, the path stays empty and the failure text decides
                // what is shown.
                const ContactBackup::Made made = ContactBackup::backUp(now, services.fetchAll, services.write);
                outcome.count = made.count;
                outcome.path = made.path;
            } catch (const std::exception& e) {
                outcome.failure = describe(e);
            }
            return outcome;
        },
        // Back on the main thread by way of the model, which outlives the screen. The screen stays
        // busy until the list holds the new file, so that its note, status and list agree.
        [services, self, model](const Outcome& outcome) {
            model->rereadBackups([services, self, model, outcome] {
                // Done after a failure as well and before the screen is looked for, so the
                // reminder follows the list in either case.
                rescheduleFor(*model, services);
                if (!self)
                    return;
                // Not shown yet: setNote() ends with refresh(), which stops the spinner, enables
                // the button and shows the note in one go.
                self->busy_ = false;
                if (outcome.failure.isEmpty()) {
                    const QString name = QFileInfo(outcome.path).fileName();
                    self->setNote(L(QString::number(outcome.count) + QStringLiteral(" kişi yedeklendi: ") + name,
                                    enCount(outcome.count, QStringLiteral("contact"), QStringLiteral("contacts")) +
                                        QStringLiteral(" backed up: ") + name),
                                  false);
                } else {
                    // A failure that names the backups' folder shows it on a line of its own.
                    self->setNote(outcome.failure, true, ContactBackup::dir());
                }
            });
        });
}

void BackupsScreen::setNote(const QString& text, bool error, const QString& path)
{
    // The three fields belong together and are all replaced, so the path of an earlier note can't
    // be left with a new text.
    note_ = text;
    notePath_ = path;
    noteIsError_ = error;
    refresh();
}

// With `folder` set, a failure names the folder: for "/b/x.vcf" the note shows "/b". The service
// gets the file's path in both cases.
void BackupsScreen::reveal(const QString& file, bool folder)
{
    const QString shown = folder ? QFileInfo(file).absolutePath() : file;
    // The answer may come after the screen has gone, hence the QPointer. Success needs no words,
    // as the file manager has come up.
    services_.reveal(file, [self = QPointer<BackupsScreen>(this), folder, shown](bool revealed) {
        if (self && !revealed)
            self->setNote(DesktopActions::notShownText(folder) + QLatin1Char(' ') + shown, true, shown);
    });
}

// ---- Reminder -------------------------------------------------------------------------------------

void BackupsScreen::reschedule()
{
    // For changes of settings, which leave the files alone: the model's list is still right and
    // needn't be read again first.
    rescheduleFor(model_, services_);
}

void BackupsScreen::setReminderDays(int days)
{
    // Picking the entry that is already chosen neither writes the settings nor reschedules.
    if (days == Prefs::read(Prefs::reminderDays))
        return;
    if (const auto failed = Prefs::write(Prefs::reminderDays, days))
        return setNote(*failed, true); // the picker shows the stored interval again
    // The interval isn't among the arguments that rescheduleFor() passes on, so it has to be
    // stored before this call.
    reschedule();
}

void BackupsScreen::tellReminderTurnedOff(const QString& why)
{
    const QString told = L("Masaüstü hatırlatması kapatıldı. ", "The desktop reminder was turned off. ") + why;
    // A screen on view says it at once; otherwise the next one shown does.
    for (QWidget* window : QApplication::topLevelWidgets())
        for (BackupsScreen* screen : window->findChildren<BackupsScreen*>())
            if (screen->isVisible()) {
                // The first visible screen found takes the text and the search ends, so it is told
                // once and isn't kept for the next screen.
                screen->reminderProblem_ = told;
                screen->refresh();
                return;
            }
    // Waits for the next showEvent(). A second reason coming before then takes the place of the
    // first.
    reminderTurnedOff() = told;
}

// Stores the choice first and asks the session afterwards. A refusal takes the stored choice back,
// so that the switch doesn't promise a notification that can't come.
void BackupsScreen::setSystemNotification(bool on)
{
    // A problem from an earlier try no longer applies, whichever way the switch goes now.
    reminderProblem_.reset();
    if (const auto failed = Prefs::write(Prefs::systemNotification, on)) {
        reminderProblem_ = *failed; // the switch shows the stored choice again
        return refresh();
    }
    // Turning it off needs no permission; rescheduling after the write is enough.
    if (!on) {
        reschedule();
        return refresh();
    }
    const Services services = services_;
    QPointer<BackupsScreen> self(this);
    Model* model = &model_;
    struct Answer {
        bool granted = false;
        QString refusal;
    };
    // Runs on a worker so that the window doesn't stand still while the session answers, and is
    // tied to the model so that a refusal is stored even if the screen closes meanwhile.
    OffThread::run(
        model,
        [services] {
            Answer a;
            a.granted = services.requestNotifications();
            // Asked for just after a no, and on the same worker, so that it belongs to this
            // answer.
            if (!a.granted)
                a.refusal = services.notificationRefusal();
            return a;
        },
        [services, self, model](const Answer& a) {
            if (!a.granted) {
                // Turned back off, which also takes away any pending notification; a switch that
                // stays on for want of a writable settings file says that first.
                const auto failed = Prefs::write(Prefs::systemNotification, false);
                // Said beside the switch.
                if (self)
                    self->reminderProblem_ = failed ? *failed
                                             : !a.refusal.isEmpty()
                                                 ? a.refusal
                                                 : L("Masaüstü bildirimi zamanlanamadı: bu oturumda bildirim hizmeti "
                                                     "ya da systemd kullanıcı oturumu yok.",
                                                     "Desktop notifications can't be scheduled: this session has no "
                                                     "notification service or systemd user session.");
            }
            // Comes after the possible write above, so that it goes by the final choice. It runs
            // for a yes too, since turning the switch on has scheduled nothing so far.
            rescheduleFor(*model, services);
            // Takes the tick away again after a refusal and shows the reason set above.
            if (self)
                self->refresh();
        });
}

// ---- Trash ----------------------------------------------------------------------------------------

QWidget* BackupsScreen::confirmTrash(const BackupFile& file)
{
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("trashConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setText(L("Bu yedek Çöp Kutusu'na atılsın mı?", "Move this backup to the Trash?"));
    const QString name = QFileInfo(file.path).fileName();
    box->setInformativeText(L(name + QStringLiteral(" Çöp Kutusu'na taşınır; Çöp Kutusu boşaltılana kadar geri "
                                                    "alabilirsin."),
                              name + QStringLiteral(" is moved to the Trash; you can put it back until the Trash is "
                                                    "emptied.")));
    QPushButton* trash = box->addButton(L("Çöp Kutusu'na at", "Move to Trash"), QMessageBox::DestructiveRole);
    trash->setObjectName(QStringLiteral("confirmTrash"));
    QPushButton* cancel = box->addButton(L("Vazgeç", "Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelTrash"));
    // Enter and Escape both lead to Cancel, so moving the file takes a deliberate press of the
    // other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The file is copied, as the row that opened the question may be replaced before it is
    // answered.
    connect(trash, &QPushButton::clicked, this, [this, file] { moveToTrash(file); });
    // Wide enough that the file's name stays on one line.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(440, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    // The method doesn't wait for an answer: the box is returned while the question is open, and
    // the choice arrives through the button's signal.
    Sheet::present(box);
    return box;
}

void BackupsScreen::moveToTrash(const BackupFile& file)
{
    const Services services = services_;
    QPointer<BackupsScreen> self(this);
    Model* model = &model_;
    const QString path = file.path;
    // Answered by way of the model, which outlives the screen: the lists and the reminder follow
    // the move even when the screen has gone meanwhile.
    OffThread::run(
        model, [move = services.moveToTrash, path] { return move(path); },
        [services, self, model, path](bool moved) {
            // The status and list follow the model's list when it is in.
            model->rereadBackups([services, model] { rescheduleFor(*model, services); });
            // The model's list and the reminder have been seen to by now; what follows concerns
            // the screen alone.
            if (!self)
                return;
            // Just a failure is told in words. After a successful move, the row going from the
            // list is the answer.
            if (!moved) {
                const QString name = QFileInfo(path).fileName();
                self->setNote(L(name + QStringLiteral(" Çöp Kutusu'na taşınamadı."),
                                name + QStringLiteral(" couldn't be moved to the Trash.")),
                              true);
            }
            // The file may have come from either list, and the model's list doesn't hold the
            // deletion backups, so these are read again here. The new read also makes any older
            // one still running out of date.
            self->readDeleted();
            self->refresh();
        });
}
