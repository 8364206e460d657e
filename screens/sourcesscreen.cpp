/*
 * Shows the record sources as cards and the iPhone backups as rows, and keeps both in step with
 * the model's latest result. The constructor builds the fixed parts once; afterwards each
 * resultChanged runs update(), which keeps the cards and rows that still fit and replaces only the
 * others. Clicks go the other way, as calls to the model, and a row takes on a new state only when
 * a later result brings it. Typed backup passwords live in passwords_, keyed by the backup's
 * directory, so they survive a rebuilt field; they are emptied when an import starts and when the
 * screen is left.
 */
#include "screens/sourcesscreen.h"

#include "core/dates.h"
#include "core/lang.h"
#include "core/paths.h"
#include "core/required.h"
#include "phonebackups/backupreader.h"
#include "platform/settingslink.h"
#include "state/model.h"
#include "widgets/actionnote.h"
#include "widgets/card.h"
#include "widgets/elidedlabel.h"
#include "widgets/focus.h"
#include "widgets/symboltile.h"
#include "widgets/ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using Theme::TextStyle;

namespace {

// The card that stands apart from the others: tinted with the accent colour.
class AccentCard : public QFrame {
  public:
    using QFrame::QFrame;

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The tint is worked out at each paint for this widget, not stored, so a repaint picks up
        // a changed colour.
        p.setBrush(Colors::tinted(NamedColor::accent, 0.10, this));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // A plain line is drawn in the frame's foreground colour, which is what lets the tone below
    // take effect; a sunken or raised one would use the palette's light and dark shades.
    line->setFrameShadow(QFrame::Plain);
    Theme::setTone(line, NamedColor::tertiary);
    return line;
}

// Adds selectable text to Ui::wrapped(), so that paths and error messages can be copied. The
// qualified call matters: without Ui:: the function would call itself.
QLabel* wrapped(const QString& text, TextStyle style, std::optional<NamedColor> tone, const QString& name = {})
{
    QLabel* l = Ui::wrapped(text, style, tone, name);
    Ui::makeSelectable(l);
    return l;
}

// Decides whether updateSources() keeps a card. A further field that the card shows has to be
// compared here too, or a card with the old value would stay on screen.
bool sameSource(const SourceStatus& a, const SourceStatus& b)
{
    return a.id == b.id && a.title == b.title && a.icon == b.icon && a.state == b.state && a.detail == b.detail &&
           a.action == b.action;
}

// Whether a row's controls still fit its backup: the same state, and a field only for an
// encrypted one.
bool sameControls(const BackupStatus& a, const BackupStatus& b)
{
    // Name and date are left out on purpose, because showStatus() sets them in place. A backup
    // going from pending to imported fails this test and gets new controls.
    return a.state == b.state && a.info.encrypted == b.info.encrypted;
}

// The day is the user's local one: a backup made on March 4 at 23:30 UTC reads "March 5" at UTC+3.
// A backup without a date gets a text of its own.
QString dayText(const BackupInfo& info)
{
    return info.date ? Lang::dateFormatter(QStringLiteral("d MMMM yyyy"), QStringLiteral("MMMM d, yyyy"))
                           .format(Dates::toDateTime(*info.date).toLocalTime())
                     : L("tarih yok", "no date");
}

// The second line of a row, such as "March 5, 2024 · encrypted". setIgnored() uses dayText()
// alone, without the remark on encryption.
QString dateText(const BackupInfo& info)
{
    QString when = dayText(info);
    if (info.encrypted)
        when += L(" · şifreli", " · encrypted");
    return when;
}

} // namespace

SourcesScreen::SourcesScreen(Model& model, Services services, QWidget* parent)
    : ScreenColumn(780, parent), model_(model), services_(std::move(services))
{
    // Comes before any part is built, because accessSteps() calls settingsPageAvailable straight
    // away and calling an empty std::function throws.
    Required::services("SourcesScreen", services_.chooseTelegramExport, services_.settingsPageAvailable,
                       services_.openSettingsPage);
    setWindowTitle(L("Kaynaklar", "Sources"));
    // Built once; a load changes what it shows in place.
    QVBoxLayout* v = column();
    v->addWidget(header());
    v->addWidget(accessSteps());
    // The cards get a layout of their own, so that a card's index in it equals the index of its
    // source in the result; updateSources() inserts by that index.
    sources_ = new QVBoxLayout;
    sources_->setSpacing(16);
    v->addLayout(sources_);
    v->addWidget(backupsCard());
    loadErrors_ = wrapped(QString(), TextStyle::footnote, NamedColor::orange, QStringLiteral("loadErrors"));
    v->addWidget(loadErrors_);
    v->addStretch(1);
    // A new result refreshes everything, while a change of the loading state only touches the
    // buttons.
    connect(&model_, &Model::resultChanged, this, &SourcesScreen::update);
    connect(&model_, &Model::loadingChanged, this, &SourcesScreen::updateButtons);
    // Fills the labels, cards and rows from the result the model already holds. It has to follow
    // the building of all parts, since it uses their widgets and rowsLayout_ unchecked.
    update();
}

// Hides QWidget::update(), so a plain update() in this class refreshes the content and doesn't ask
// for a repaint.
void SourcesScreen::update()
{
    const LoadResult& result = model_.result();
    const bool missing = result.needsAccess;
    title_->setText(missing ? L("Başlamak için tek bir izin gerekiyor", "One permission is needed to get started")
                            : L("Kaynaklar", "Sources"));
    subtitle_->setText(
        missing ? L("Uygulama, bu bilgisayarda zaten duran kayıtları okur: iPhone'dan eşitlenen rehber ve aramalar, "
                    "WhatsApp ve Mesajlar. Hiçbir veri internete gönderilmez.",
                    "The app reads records that are already on this computer: the contacts and calls synced from "
                    "your iPhone, WhatsApp and Messages. No data is sent over the internet.")
                : L("Kişilerin son iletişim tarihleri bu kaynaklardan derlenir. Hepsi bu bilgisayarda okunur; hiçbir "
                    "veri dışarı gönderilmez.",
                    "Your contacts' last contact dates are compiled from these sources. Everything is read on this "
                    "computer; no data is sent anywhere."));
    // Whatever goes while it holds the focus (a button, a label selected by the keyboard) leaves it
    // on the part of the page around it, never to the next field in the chain.
    QWidget* page = widget();
    Focus::setVisible(accessSteps_, missing, page);
    // The errors go to two labels, of which at most one is seen: this one inside the access steps
    // while access is missing, loadErrors_ at the foot of the page otherwise.
    accessErrors_->setText(result.errors.join(QLatin1Char('\n')));
    Focus::setVisible(accessErrors_, !result.errors.isEmpty(), accessSteps_);
    updateSources();
    QWidget* card = rowsLayout_->parentWidget();
    // While access is missing, an empty list is not presented as there being no backups.
    Focus::setVisible(noBackups_, result.backups.isEmpty() && !missing, card);
    updateRows();
    Focus::setVisible(wrongPassword_, result.wrongPassword, card);
    loadErrors_->setText(result.errors.join(QLatin1Char('\n')));
    Focus::setVisible(loadErrors_, !result.errors.isEmpty() && !missing, page);
    // Has to come after updateRows(): makeControls() doesn't set the enabled state of the buttons
    // it makes.
    updateButtons();
}

// Compares cards with sources by position, not by id. If only the second of three sources changed,
// only the second card is replaced; if the first disappears, both remaining places get new cards
// and the third card is removed.
void SourcesScreen::updateSources()
{
    const QList<SourceStatus>& sources = model_.result().sources;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (i < cards_.size() && sameSource(cards_[i]->source(), sources[i]))
            continue;
        auto* card = new SourceCard(model_, sources[i], services_);
        // In before the card it replaces, which hands the focus to it before it goes.
        Ui::insert(sources_, int(i), card);
        if (i < cards_.size()) {
            QWidget* old = std::exchange(cards_[i], card);
            Focus::keepOut(old, card);
            Ui::discard(sources_, old);
        } else {
            cards_.append(card);
        }
    }
    // Fewer sources than before: the surplus cards go from the end. No card takes their place, so
    // the focus goes to the page.
    while (cards_.size() > sources.size()) {
        QWidget* old = cards_.takeLast();
        Focus::keepOut(old, widget());
        Ui::discard(sources_, old);
    }
}

// Matches rows to backups by id, so that a row keeps its widgets, and a half-typed password its
// field, when the list changes order. Rows that are found move from rows_ to next, unknown backups
// get a new row, and what remains in rows_ is no longer listed.
void SourcesScreen::updateRows()
{
    QList<Row> next;
    for (const BackupStatus& status : model_.result().backups) {
        const auto kept =
            std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.status.id() == status.id(); });
        if (kept != rows_.end()) {
            // Copied before the erase, which invalidates the iterator. A Row holds pointers, so
            // the copy stands for the same widgets. Taking it out of rows_ also means that no two
            // backups can share one row.
            next.append(*kept);
            rows_.erase(kept);
            showStatus(next.last(), status);
        } else {
            next.append(backupRow(status));
        }
    }
    // What is left is no longer listed; the focus in it waits on the card.
    QWidget* card = rowsLayout_->parentWidget();
    for (const Row& gone : std::as_const(rows_)) {
        Focus::keepOut(gone.widget, card);
        // The divider is a separate item in the layout, beside the row's widget, so both have to
        // be discarded.
        for (QWidget* w : {gone.widget, gone.divider})
            Ui::discard(rowsLayout_, w);
    }
    rows_ = std::move(next);
    // In the list's order, right after the help text. A row already in its place is not touched:
    // taking rows out and putting them back lets the page shrink in between, and the scroll
    // position with it.
    int at = rowsLayout_->indexOf(noBackups_) + 1;
    // The headline, the description and noBackups_ hold indexes 0 to 2, also while the last is
    // hidden. The first divider therefore belongs at 3 and its row at 4, the next pair at 5 and 6,
    // and wrongPassword_ ends up after them all.
    for (const Row& row : std::as_const(rows_)) {
        for (QWidget* w : {row.divider, row.widget}) {
            // A new widget has index -1 and so is always inserted; removing it first does nothing.
            // A misplaced one can only be further down, because all places before this one are
            // settled, so taking it out doesn't shift the target index.
            if (rowsLayout_->indexOf(w) != at) {
                rowsLayout_->removeWidget(w);
                Ui::insert(rowsLayout_, at, w);
            }
            ++at;
        }
    }
}

// Title and subtitle start empty; update() words them according to whether access is missing.
QWidget* SourcesScreen::header()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    title_ = Ui::label(QString(), TextStyle::largeTitle, std::nullopt, true);
    title_->setFont(Theme::font(TextStyle::largeTitle, QFont::Bold));
    title_->setObjectName(QStringLiteral("title"));
    v->addWidget(title_);
    subtitle_ = wrapped(QString(), TextStyle::body, NamedColor::secondary);
    v->addWidget(subtitle_);
    return box;
}

// Built in any case and kept; update() shows the card only while the result says that access is
// needed.
QWidget* SourcesScreen::accessSteps()
{
    // Here no settings page grants access: the permissions of the files themselves decide, so the
    // steps name the files and the failures the load reported for them.
    auto* card = new AccentCard;
    accessSteps_ = card;
    card->setObjectName(QStringLiteral("accessSteps"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);
    auto* headline = new QHBoxLayout;
    headline->setSpacing(6);
    headline->addWidget(Ui::symbol(Symbol::handPointRightFill, 16, NamedColor::accent));
    headline->addWidget(Ui::label(L("Okuma izni nasıl verilir", "How to grant read access"), TextStyle::headline));
    headline->addStretch(1);
    v->addLayout(headline);

    v->addWidget(wrapped(L("1.  Korvalo şu dosya ve klasörleri okur; hesabın onları okuyabilmeli:",
                           "1.  Korvalo reads these files and folders; your account must be able to read them:"),
                         TextStyle::body, std::nullopt));
    auto* places = wrapped(Paths::callDB() + QLatin1Char('\n') + Paths::addressBookDir(), TextStyle::footnote,
                           NamedColor::secondary, QStringLiteral("accessPaths"));
    // Indents the paths, and the errors below them, to stand under the text of step 1 and not
    // under its number.
    places->setContentsMargins(22, 0, 0, 0);
    v->addWidget(places);
    accessErrors_ = wrapped(QString(), TextStyle::footnote, NamedColor::red, QStringLiteral("accessErrors"));
    accessErrors_->setContentsMargins(22, 0, 0, 0);
    v->addWidget(accessErrors_);
    v->addWidget(wrapped(L("2.  Bunu bu bilgisayarda dosya izinleri belirler. Okuma iznini dosya yöneticisinde ya da "
                           "chmod ile ver; Korvalo izinleri kendisi değiştirmez.",
                           "2.  On this computer their file permissions decide. Grant read permission in your file "
                           "manager or with chmod; Korvalo never changes permissions itself."),
                         TextStyle::body, std::nullopt));
    v->addWidget(
        wrapped(L("3.  Sonra Tekrar dene'ye bas.", "3.  Then click Try again."), TextStyle::body, std::nullopt));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Asked once, while the screen is being built. The button's presence also decides which button
    // becomes the prominent one further down.
    if (services_.settingsPageAvailable(SettingsLink::Page::fullDiskAccess)) {
        auto* open = Ui::button(L("Tam Disk Erişimi ayarlarını aç", "Open Full Disk Access settings"));
        connect(open, &QPushButton::clicked, this,
                [this] { services_.openSettingsPage(SettingsLink::Page::fullDiskAccess); });
        buttons->addWidget(open);
    }
    auto* again = Ui::button(L("Tekrar dene", "Try again"));
    again->setObjectName(QStringLiteral("tryAgain"));
    connect(again, &QPushButton::clicked, &model_, [this] { model_.reload(); });
    buttons->addWidget(again);
    // The first button of the row is the prominent one.
    Ui::makeProminent(qobject_cast<QPushButton*>(buttons->itemAt(0)->widget()));
    // Has to run before the stretch is added: a stretch item has no widget, and the loop uses the
    // widget of each item unchecked.
    for (int i = 0; i < buttons->count(); ++i)
        buttons->itemAt(i)->widget()->setMinimumHeight(32);
    buttons->addStretch(1);
    v->addSpacing(4);
    v->addLayout(buttons);
    return card;
}

// Makes the frame of the backup list. updateRows() later puts the rows between noBackups_ and
// wrongPassword_, which is why the order in which these two are added matters.
QWidget* SourcesScreen::backupsCard()
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("backups"));
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(12);
    h->addWidget(new SymbolTile(Symbol::iphone, NamedColor::gray), 0, Qt::AlignTop);
    // Everything after the header lines up with its text, to the right of the tile.
    auto* v = new QVBoxLayout;
    rowsLayout_ = v;
    v->setSpacing(8);
    // Nesting the layout in the card's own is what makes rowsLayout_->parentWidget() give the
    // card, where update() and updateRows() send the focus of things that go.
    h->addLayout(v, 1);
    v->addWidget(Ui::label(L("iPhone yedekleri", "iPhone backups"), TextStyle::headline));
    v->addWidget(wrapped(L("Bu bilgisayara alınmış iPhone yedeklerinden eski aramalar ve gerçek kayıt tarihleri "
                           "arşive eklenebilir. Hangi yedeğin alınacağını sen seçersin; seçmediğin yedek asla okunmaz.",
                           "Older calls and the real dates contacts were saved can be added to the archive from "
                           "iPhone backups stored on this computer. You choose which backup to import; a backup you "
                           "don't choose is never read."),
                         TextStyle::body, NamedColor::secondary));
    // The folder ends its sentence with a full stop of its own, so that the next one starts clear.
    noBackups_ =
        wrapped(L("Bu bilgisayarda iPhone yedeği yok. iPhone yedeği bir Mac'te Finder'la ya da bu "
                  "bilgisayarda idevicebackup2 (libimobiledevice) ile alınır. Yedekler şu klasörde "
                  "aranır: ",
                  "There's no iPhone backup on this computer. An iPhone backup is made on a Mac with "
                  "Finder, or on this computer with idevicebackup2 (libimobiledevice). Backups are looked "
                  "for in this folder: ") +
                    BackupReader::root() +
                    L(". Yedek oraya alınınca burada Yenile'ye bas.", ". Once a backup is there, click Refresh here."),
                TextStyle::body, NamedColor::secondary, QStringLiteral("noBackups"));
    v->addWidget(noBackups_);
    wrongPassword_ =
        wrapped(L("Yedek şifresi yanlış. Bu, iPhone yedeklenirken belirlenen şifre; Apple hesabı şifresi değil.",
                  "Wrong backup password. This is the password set when the iPhone was backed up, not your Apple "
                  "Account password."),
                TextStyle::body, NamedColor::red, QStringLiteral("wrongPassword"));
    v->addWidget(wrongPassword_);
    return card;
}

// Makes the widgets of a row but doesn't place them: updateRows() puts the divider and the row
// into the layout, and updateButtons() sets which buttons can be pressed.
SourcesScreen::Row SourcesScreen::backupRow(const BackupStatus& status)
{
    Row row;
    row.status = status;
    row.widget = new QWidget;
    row.widget->setObjectName(QStringLiteral("backup:") + status.folder());
    row.divider = divider();
    auto* v = new QVBoxLayout(row.widget);
    v->setContentsMargins(0, 2, 0, 2);
    v->setSpacing(4);
    // The line holds the description and, after it, the controls; the note has its own place
    // below. The controls can so be exchanged without touching the name, the date or a message in
    // the note.
    row.line = new QWidget;
    v->addWidget(row.line);
    auto* h = new QHBoxLayout(row.line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    row.note = new ActionNote(model_);
    v->addWidget(row.note);

    auto* description = new QVBoxLayout;
    description->setSpacing(2);
    // A long name is cut with an ellipsis, whole in its tooltip; the controls keep their room.
    row.device = new ElidedLabel;
    row.device->setObjectName(QStringLiteral("device"));
    row.device->setFont(Theme::font(TextStyle::body, QFont::Medium));
    description->addWidget(row.device);
    row.date = Ui::label(QString(), TextStyle::footnote, NamedColor::secondary);
    row.date->setObjectName(QStringLiteral("date"));
    description->addWidget(row.date);
    h->addLayout(description, 1);
    row.device->setFullText(status.info.deviceName);
    row.date->setText(dateText(status.info));
    makeControls(row, status);
    return row;
}

void SourcesScreen::showStatus(Row& row, const BackupStatus& status)
{
    row.device->setFullText(status.info.deviceName);
    row.date->setText(dateText(status.info));
    // Compared before the stored status is overwritten; afterwards the new status would be
    // compared with itself and the controls would never change.
    const bool same = sameControls(row.status, status);
    row.status = status;
    if (same)
        return;
    // The focus in the controls that go waits on the row.
    Focus::keepOut(row.controls, row.widget);
    Ui::discard(static_cast<QBoxLayout*>(row.line->layout()), row.controls);
    makeControls(row, status);
}

void SourcesScreen::makeControls(Row& row, const BackupStatus& status)
{
    const BackupInfo& info = status.info;
    row.controls = new QWidget;
    // Cleared first, because each state makes only some of these. A pointer left from the former
    // state would lead to a widget that showStatus() has discarded.
    row.password = nullptr;
    row.add = row.notMine = row.undo = nullptr;
    auto* h = new QHBoxLayout(row.controls);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    switch (status.state) {
    case BackupStatus::State::imported: {
        h->addWidget(Ui::symbol(Symbol::checkmarkCircleFill, 15, NamedColor::green));
        QLabel* label = Ui::label(L("Arşivde", "In the archive"), TextStyle::body, NamedColor::green);
        label->setObjectName(QStringLiteral("imported"));
        h->addWidget(label);
        break;
    }
    case BackupStatus::State::ignored: {
        QLabel* label = Ui::label(L("Yok sayılıyor", "Ignored"), TextStyle::body, NamedColor::secondary);
        label->setObjectName(QStringLiteral("ignored"));
        h->addWidget(label);
        row.undo = Ui::button(L("Geri al", "Undo"));
        row.undo->setObjectName(QStringLiteral("undo"));
        // The status is captured by value, as the handler runs long after this call has returned.
        // The other button handlers do the same.
        connect(row.undo, &QPushButton::clicked, this, [this, status] { setIgnored(status, false); });
        h->addWidget(row.undo);
        break;
    }
    case BackupStatus::State::pending: {
        if (info.encrypted) {
            row.password = new QLineEdit;
            row.password->setObjectName(QStringLiteral("password"));
            row.password->setEchoMode(QLineEdit::Password);
            row.password->setPlaceholderText(L("Yedek şifresi", "Backup password"));
            row.password->setFixedWidth(Ui::passwordWidth);
            // Brings back what was typed when the controls are rebuilt. It is set before
            // textChanged is connected, so restoring it doesn't run the handler while the row may
            // not yet be in rows_.
            row.password->setText(passwords_.value(info.dir));
            const QString dir = info.dir;
            // Each change is stored at once, and updateButtons() then reads it from passwords_:
            // the first character enables the add button, and emptying the field disables it
            // again.
            connect(row.password, &QLineEdit::textChanged, this, [this, dir](const QString& text) {
                passwords_[dir] = text;
                updateButtons();
            });
            h->addWidget(row.password);
        }
        row.add = Ui::button(L("Arşive al", "Add to archive"));
        row.add->setObjectName(QStringLiteral("add"));
        Ui::makeProminent(row.add);
        connect(row.add, &QPushButton::clicked, this, [this, status] { addToArchive(status); });
        h->addWidget(row.add);
        row.notMine = Ui::button(L("Benim değil", "Not mine"));
        row.notMine->setObjectName(QStringLiteral("notMine"));
        connect(row.notMine, &QPushButton::clicked, this, [this, status] { setIgnored(status, true); });
        h->addWidget(row.notMine);
        break;
    }
    }
    Ui::insert(static_cast<QBoxLayout*>(row.line->layout()), -1, row.controls);
}

// Runs after each update(), on a change of the loading state and on each change in a password
// field. During a load all row buttons are off. Otherwise only the add button of an encrypted
// backup has a further condition, a password that isn't empty; an unencrypted one can be added at
// once.
void SourcesScreen::updateButtons()
{
    const bool loading = model_.loading();
    for (const Row& row : rows_) {
        const bool typed = !passwords_.value(row.status.info.dir).isEmpty();
        const auto enable = [&](QPushButton* button, bool on) { Focus::setEnabled(button, on, row.widget); };
        enable(row.add, !loading && (!row.status.info.encrypted || typed));
        enable(row.notMine, !loading);
        enable(row.undo, !loading);
    }
}

// Hands the backup and its password to the model in one load. The password is copied before it is
// cleared, and it is cleared whatever the outcome, so after a wrong one it has to be typed again.
void SourcesScreen::addToArchive(const BackupStatus& status)
{
    const QString dir = status.info.dir;
    const QString typed = passwords_.value(dir);
    // Cleared before the load starts: the field, its undo history and this screen keep nothing.
    passwords_[dir] = QString();
    for (const Row& row : rows_)
        if (row.password && row.status.info.dir == dir)
            Ui::emptySecret(row.password);
    // An unencrypted backup passes no password at all, which the optional keeps apart from an
    // empty one.
    model_.reload(status.folder(), status.info.encrypted ? std::optional<QString>(typed) : std::nullopt);
}

// Serves both "Not mine" and "Undo". The note is armed before the model is called, and the call is
// made even if the backup no longer has a row.
void SourcesScreen::setIgnored(const BackupStatus& status, bool ignored)
{
    // Told under the row of the backup, with its name and date.
    const auto row =
        std::find_if(rows_.cbegin(), rows_.cend(), [&](const Row& r) { return r.status.id() == status.id(); });
    if (row != rows_.cend()) {
        const QString name = QLatin1Char('"') + status.info.deviceName + QLatin1Char('"');
        const QString day = dayText(status.info);
        // Gives, for example: Backup "Work iPhone" (March 5, 2024): with the message to follow the
        // colon.
        row->note->arm(L(name + QStringLiteral(" yedeği (") + day + QStringLiteral("): "),
                         QStringLiteral("Backup ") + name + QStringLiteral(" (") + day + QStringLiteral("): ")));
    }
    model_.setBackupIgnored(status.info, ignored);
}

void SourcesScreen::hideEvent(QHideEvent* event)
{
    ScreenColumn::hideEvent(event);
    // Only when the screen leaves the window (another pane is shown), not when the window is
    // minimised.
    if (!event->spontaneous())
        forgetPasswords();
}

// The fields are emptied before the map is cleared: a change in a field runs its textChanged
// handler, which writes an entry, if only an empty one, back into passwords_. Clearing last leaves
// no entries behind.
void SourcesScreen::forgetPasswords()
{
    for (const Row& row : std::as_const(rows_))
        Ui::emptySecret(row.password);
    passwords_.clear();
}
