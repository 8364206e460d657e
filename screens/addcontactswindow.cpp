/*
 * Reads a vCard file and, once the user confirms, hands its cards to the address book, both on
 * worker threads, while a phase decides what the window shows. The constructor starts the reading;
 * its result fills the fields and leads to ready or failed. From ready, confirm() starts the save,
 * whose result leads to added, cancelled or failed. showPhase() builds a new body from the fields,
 * so they must be set before it is called. Two shared atomic flags carry a wish to stop to the
 * workers, and closing during a save waits for the save's answer.
 */
#include "screens/addcontactswindow.h"

#include "contacts/restore.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/required.h"
#include "platform/contactstore.h"
#include "state/offthread.h"
#include "widgets/colors.h"
#include "widgets/spinner.h"
#include "widgets/ui.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

using Theme::TextStyle;

namespace {

using Ui::wrapped;

// Trims the entries, drops blank ones and keeps the order: " 555 " and "  " give just "555".
// title() relies on this: when the result isn't empty, its first entry has text to show.
QStringList values(const QList<Labeled<QString>>& list)
{
    QStringList out;
    for (const Labeled<QString>& e : list)
        if (!e.value.trimmed().isEmpty())
            out.append(e.value.trimmed());
    return out;
}

// The cards as list rows: a card's name, and below it its numbers and addresses.
class CardRows : public QAbstractListModel {
  public:
    // Sends no change signals, so the cards mustn't change while a view shows them; the window
    // fills them once, before the ready phase makes this model.
    CardRows(const QList<Contact>& cards, QObject* parent) : QAbstractListModel(parent), cards_(cards) {}

    // A flat list: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(cards_.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= cards_.size())
            return {};
        const Contact& card = cards_[index.row()];
        // One text serves the drawn row, screen readers and the tooltip, so a line cut short in
        // the row can still be read whole.
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole: {
            const QStringList details = values(card.phoneNumbers) + values(card.emailAddresses);
            const QString name = AddContactsWindow::title(card);
            // The line break is what CardDelegate::paint() splits at. A card with no name and the
            // number 555 gives "555" on both lines, since title() falls back to that number.
            return details.isEmpty() ? name : name + QLatin1Char('\n') + details.join(QStringLiteral(", "));
        }
        default: return {};
        }
    }

  private:
    // The window's cards, which outlive the list.
    const QList<Contact>& cards_;
};

// A row of two lines of one height, each cut short with an ellipsis; the tooltip shows it whole.
class CardDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The index plays no part, so rows share one height, as the list's uniform item sizes
        // require. With a line spacing of 17 it is 2 * 17 + 2 * 3 = 40.
        return {100, 2 * option.fontMetrics.lineSpacing() + 2 * margin};
    }

    // Draws the two texts itself without the base class, so no selection or focus mark appears.
    // The view uses one painter for its rows, hence the save and restore around the changes of
    // font and pen.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStringList lines = index.data().toString().split(QLatin1Char('\n'));
        const QRect box = option.rect.adjusted(margin, margin, -margin, -margin);
        const int line = option.fontMetrics.lineSpacing();
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(QRect(box.left(), box.top(), box.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(lines.value(0), Qt::ElideRight, box.width()));
        // A card without numbers or addresses has one line; the lower half of its row stays blank.
        if (lines.size() > 1) {
            painter->setPen(Colors::of(NamedColor::secondary, option.widget));
            painter->drawText(QRect(box.left(), box.top() + line, box.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                              option.fontMetrics.elidedText(lines.value(1), Qt::ElideRight, box.width()));
        }
        painter->restore();
    }

  private:
    static constexpr int margin = 3;
};

} // namespace

QString AddContactsWindow::localPath(const QString& given)
{
    const QUrl url(given);
    return url.isLocalFile() ? url.toLocalFile() : given;
}

QString AddContactsWindow::title(const Contact& card)
{
    const QString name = Restore::name(card).trimmed();
    if (!name.isEmpty())
        return name;
    for (const QStringList& list : {values(card.phoneNumbers), values(card.emailAddresses)})
        if (!list.isEmpty())
            return list.first();
    return QStringLiteral("?");
}

AddContactsWindow::AddContactsWindow(const QString& path, Services services, QWidget* parent)
    : QDialog(parent), path_(path), services_(std::move(services))
{
    // An empty std::function throws when it is called, which here would be on a worker; so the
    // services are checked before the reading starts.
    Required::services("AddContactsWindow", services_.read, services_.held, services_.add);
    setWindowTitle(L("Kişileri ekle", "Add contacts"));
    setObjectName(QStringLiteral("addContacts"));
    setMinimumWidth(520);
    resize(560, 520);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(22, 22, 22, 22);
    layout_->setSpacing(14);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(Ui::symbol(Symbol::personCropCircleBadgePlus, 24, NamedColor::accent));
    QLabel* heading = Ui::label(L("Kişileri rehbere ekle", "Add contacts to your address book"), TextStyle::title2);
    heading->setFont(Theme::font(TextStyle::title2, QFont::DemiBold));
    head->addWidget(heading, 1);
    layout_->addLayout(head);
    QLabel* file = wrapped(L("Dosya: ", "File: ") + QFileInfo(path).fileName(), TextStyle::body, NamedColor::secondary,
                           QStringLiteral("file"));
    Ui::makeSelectable(file);
    layout_->addWidget(file);

    // The layout must exist by now, since showPhase() puts the body into it. The spinner is in
    // place before the worker starts.
    showPhase(Phase::reading);
    startReading();
}

// The worker shares ownership of the flag, so it can still read it after the window has gone.
AddContactsWindow::~AddContactsWindow()
{
    *stopReading_ = true;
}

void AddContactsWindow::startReading()
{
    // Holds two different failures: `failure` means there are no cards to show, while
    // `notCompared` leaves the cards usable and just makes the count of known ones unavailable.
    struct Read {
        VCard::Cards cards;
        QString failure;
        qsizetype held = 0;
        QList<Contact> missing;
        QString notCompared;
    };
    // The worker gets copies of the services and the path and a share of the flag, so it touches
    // nothing of the window, which may be destroyed meanwhile.
    OffThread::run(
        this,
        [read = services_.read, held = services_.held, path = path_, stop = stopReading_] {
            Read r;
            try {
                r.cards = read(path, *stop);
            } catch (const std::exception& e) {
                // A stopped reading may end here too; its text is then dropped, because the
                // handler below returns as soon as it sees the flag.
                r.failure = describe(e);
                return r;
            }
            // Judged as the restore sheet judges a backup, but against the address book as it is
            // now: this window has no load to go by.
            try {
                const Restore::Index index = held();
                for (const Contact& card : std::as_const(r.cards.cards))
                    switch (Restore::holding(card, index.keys, index.names)) {
                    // Of 10 cards, 6 may be held, 3 missing and 1 unknown. The unknown one is in
                    // neither count, so it is added with the whole file but not with the missing
                    // ones.
                    case Restore::Holding::held: ++r.held; break;
                    case Restore::Holding::missing: r.missing.append(card); break;
                    case Restore::Holding::unknown: break;
                    }
            } catch (const std::exception& e) {
                // When held() throws, the loop hasn't begun: the count stays 0 and the missing
                // list empty, so the window offers the whole file under the notice from
                // heldText().
                r.notCompared = describe(e);
            }
            return r;
        },
        [this](const Read& r) {
            // A closed window may still exist when the answer comes. Its fields and phase then
            // stay as they were.
            if (*stopReading_)
                return;
            cards_ = r.cards.cards;
            damaged_ = r.cards.damaged;
            held_ = r.held;
            missing_ = r.missing;
            notCompared_ = r.notCompared;
            failure_ = r.failure.isEmpty() ? QString() : L("Dosya okunamadı: ", "Couldn't read the file: ") + r.failure;
            showPhase(r.failure.isEmpty() ? Phase::ready : Phase::failed);
        });
}

// Builds the new body apart from the window and swaps it in at the end. It doesn't check whether
// the change of phase makes sense; the callers do.
void AddContactsWindow::showPhase(Phase phase)
{
    phase_ = phase;
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Puts the button into the row shared by the cases below, so it must be called before that row
    // is added to the body.
    const auto closeButton = [&](bool isDefault) {
        auto* close = new QPushButton(L("Kapat", "Close"));
        close->setObjectName(QStringLiteral("close"));
        close->setDefault(isDefault);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(close);
    };
    const qsizetype n = cards_.size();

    switch (phase) {
    case Phase::reading:
    case Phase::adding: {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new Spinner(16));
        row->addWidget(Ui::label(phase == Phase::reading ? L("Dosya okunuyor…", "Reading the file…")
                                                         : L("Kişiler ekleniyor…", "Adding the contacts…"),
                                 TextStyle::body));
        row->addStretch(1);
        v->addLayout(row);
        v->addStretch(1);
        // Nothing is written while reading: Cancel stops the reading and closes the window. The
        // save commits only at its end: until then it can still be stopped, adding nothing.
        auto* cancel = new QPushButton(L("Vazgeç", "Cancel"));
        cancel->setObjectName(QStringLiteral("cancel"));
        // reject() stops the reading and closes at once. A save has to answer first, so there the
        // window stays open and then shows what came of it.
        if (phase == Phase::reading)
            connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        else
            connect(cancel, &QPushButton::clicked, this, [this] { stopAdding(false); });
        buttons->addWidget(cancel);
        // Kept so that stopAdding() can disable it. The QPointer turns null by itself when the
        // button is deleted with its body.
        stopButton_ = cancel;
        v->addLayout(buttons);
        break;
    }
    case Phase::ready: {
        QLabel* headline = wrapped(
            L(QStringLiteral("Bu dosyada ") + Lang::num(n) +
                  QStringLiteral(" kişi var. Onaylarsan rehberine yeni kart olarak eklenirler."),
              QStringLiteral("This file has ") + enCount(n, QStringLiteral("contact"), QStringLiteral("contacts")) +
                  QStringLiteral(". If you confirm, they're added to your address book as new cards.")),
            TextStyle::headline, std::nullopt, QStringLiteral("headline"));
        v->addWidget(headline);
        if (damaged_ > 0)
            v->addWidget(wrapped(VCard::damagedText(damaged_), TextStyle::callout, NamedColor::orange,
                                 QStringLiteral("damaged")));
        // Covers two cases: some cards are already there, or the comparison failed.
        if (const QString already = heldText(); !already.isEmpty())
            v->addWidget(wrapped(already, TextStyle::callout, NamedColor::orange, QStringLiteral("held")));
        auto* list = new QListView;
        list->setObjectName(QStringLiteral("cards"));
        // Nothing can be picked card by card: the choice is between the whole file and the missing
        // cards.
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        // Rows of one height, each card's text made only when its row is drawn: a file of 100,000
        // cards is listed as fast as it is read (a wrapped item measured per card took minutes).
        list->setUniformItemSizes(true);
        list->setSpacing(3);
        // A view doesn't own its model or delegate; having the list as parent, both are deleted
        // with it.
        list->setModel(new CardRows(cards_, list));
        list->setItemDelegate(new CardDelegate(list));
        v->addWidget(list, 1);
        v->addWidget(wrapped(L("Var olan kartlar değişmez; aynı kişi rehberinde zaten varsa ikinci bir kart olur.",
                               "Existing cards aren't changed; a person who is already in your address book gets a "
                               "second card."),
                             TextStyle::callout, NamedColor::secondary));
        auto* cancel = new QPushButton(L("Vazgeç", "Cancel"));
        cancel->setObjectName(QStringLiteral("cancel"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        // Some already there: all of the file is still offered, but the missing ones come first.
        auto* add = new QPushButton(
            held_ == 0 ? L(Lang::num(n) + QStringLiteral(" kişiyi ekle"),
                           QStringLiteral("Add ") + enCount(n, QStringLiteral("contact"), QStringLiteral("contacts")))
                       : L(QStringLiteral("Tümünü ekle (") + Lang::num(n) + QStringLiteral(")"),
                           QStringLiteral("Add all (") + Lang::num(n) + QStringLiteral(")")));
        add->setObjectName(QStringLiteral("add"));
        connect(add, &QPushButton::clicked, this, [this] { confirm(cards_); });
        buttons->addWidget(add);
        // With 10 cards, 6 held and 4 missing, both buttons appear and "Add the 4 missing" stands
        // out. With none held, the plain add button does. With all 10 held neither stands out,
        // since adding would just make second cards.
        if (held_ > 0 && !missing_.isEmpty()) {
            const qsizetype m = missing_.size();
            auto* addMissing =
                new QPushButton(L(QStringLiteral("Eksik ") + Lang::num(m) + QStringLiteral(" kişiyi ekle"),
                                  QStringLiteral("Add the ") + Lang::num(m) + QStringLiteral(" missing")));
            addMissing->setObjectName(QStringLiteral("addMissing"));
            connect(addMissing, &QPushButton::clicked, this, [this] { confirm(missing_); });
            buttons->addWidget(addMissing);
            Ui::makeProminent(addMissing);
        } else if (held_ == 0) {
            Ui::makeProminent(add);
        }
        v->addLayout(buttons);
        break;
    }
    case Phase::added: {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(Ui::symbol(Symbol::checkmarkCircleFill, 18, NamedColor::green), 0, Qt::AlignTop);
        row->addWidget(
            wrapped(L(QString::number(added_) +
                          QStringLiteral(" kişi rehberine eklendi. Korvalo'da Yenile'ye basınca görünürler."),
                      enCount(added_, QStringLiteral("contact was"), QStringLiteral("contacts were")) +
                          QStringLiteral(" added to your address book. Click Refresh in Korvalo to see "
                                         "them.")),
                    TextStyle::body, NamedColor::green, QStringLiteral("result")),
            1);
        v->addLayout(row);
        v->addStretch(1);
        closeButton(true);
        v->addLayout(buttons);
        break;
    }
    // Reached after Cancel during the save. When the user asked to close the window instead,
    // confirm() closes it without showing this.
    case Phase::cancelled: {
        v->addWidget(wrapped(L("Ekleme durduruldu; rehberine hiçbir kişi eklenmedi.",
                               "Adding was stopped; no contact was added to your address book."),
                             TextStyle::body, std::nullopt, QStringLiteral("result")));
        v->addStretch(1);
        closeButton(true);
        v->addLayout(buttons);
        break;
    }
    case Phase::failed: {
        // The text comes from the reading or from the save, each with its own opening words. It is
        // selectable so that it can be copied.
        QLabel* text = wrapped(failure_, TextStyle::body, NamedColor::red, QStringLiteral("failure"));
        Ui::makeSelectable(text);
        v->addWidget(text);
        v->addStretch(1);
        closeButton(false);
        v->addLayout(buttons);
        break;
    }
    }
    // On the first call there is no earlier body and body_ is still null.
    Ui::replace(layout_, body_, body, 1);
    // The window is sized for the list of cards; a line or two of result left it mostly empty.
    if (phase == Phase::added || phase == Phase::cancelled || phase == Phase::failed) {
        // Makes the layout take in the new body now; the height asked for next would otherwise be
        // out of date. Wrapped text needs more lines in a narrow window, so the height is taken
        // for the present width.
        layout_->activate();
        resize(width(), layout_->hasHeightForWidth() ? layout_->totalHeightForWidth(width())
                                                     : layout_->totalSizeHint().height());
    }
}

QString AddContactsWindow::heldText() const
{
    // Must come first: after a failed comparison the count is 0, which the next test would take
    // for "none is there".
    if (!notCompared_.isEmpty())
        return L("Kişiler rehberindekilerle karşılaştırılamadı; hangilerinin zaten orada olduğu bilinmiyor: ",
                 "The contacts couldn't be compared with your address book, so which of them are already there "
                 "isn't known: ") +
               notCompared_;
    if (held_ == 0)
        return {};
    const QString how = L(QStringLiteral(" (aynı numara, e-posta adresi ya da ad); eklenirlerse her biri ikinci bir "
                                         "kart olur."),
                          QStringLiteral(" (the same number, e-mail address or name); added again, each gets a "
                                         "second card."));
    // An empty file doesn't get here, as its count of 0 has already returned. With 5 of 5 held
    // this says all; with 1 of 5, the sentence below says "1 of these contacts is".
    if (held_ == cards_.size())
        return L(QStringLiteral("Bu kişilerin hepsi rehberinde zaten var"),
                 QStringLiteral("All of these contacts are already in your address book")) +
               how;
    return L(QStringLiteral("Bu kişilerden ") + Lang::num(held_) + QStringLiteral(" tanesi rehberinde zaten var"),
             Lang::num(held_) + QStringLiteral(" of these contacts ") +
                 (held_ == 1 ? QStringLiteral("is") : QStringLiteral("are")) +
                 QStringLiteral(" already in your address book")) +
           how;
}

void AddContactsWindow::confirm(const QList<Contact>& cards)
{
    // Lets one save start: a second click finds the phase already changed.
    if (phase_ != Phase::ready)
        return;
    // Made before the adding phase is shown, as its Cancel button leads to stopAdding(), which
    // does nothing without a flag.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    closeWhenStopped_ = false;
    showPhase(Phase::adding);
    struct Added {
        qsizetype count = 0;
        QString failure;
        bool cancelled = false;
    };
    OffThread::run(
        this,
        [add = services_.add, cards, cancel = cancel_] {
            Added a;
            try {
                // Counts the identifiers the save gave back, not the cards handed to it.
                a.count = add(cards, *cancel).identifiers.size();
            } catch (const ContactStoreError& e) {
                // A stopped save gets a failure text as well, so the handler has to look at
                // `cancelled` before it looks at the text.
                a.cancelled = e.kind == ContactStoreError::cancelled;
                a.failure = e.description();
            } catch (const std::exception& e) {
                a.failure = describe(e);
            }
            return a;
        },
        [this](const Added& a) {
            added_ = a.count;
            failure_ =
                a.failure.isEmpty() ? QString() : L("Hiçbir kişi eklenmedi: ", "No contact was added: ") + a.failure;
            // Cards added before the stop came are reported, never closed away unseen.
            if (a.cancelled && closeWhenStopped_) {
                // The phase must leave adding before close(); otherwise closeEvent() would ignore
                // the event and ask for a stop again.
                phase_ = Phase::cancelled;
                close();
                return;
            }
            showPhase(a.cancelled ? Phase::cancelled : a.failure.isEmpty() ? Phase::added : Phase::failed);
        });
}

void AddContactsWindow::stopAdding(bool thenClose)
{
    if (phase_ != Phase::adding || !cancel_)
        return;
    // Once wanted, closing stays wanted: closing the window and then pressing Cancel still closes
    // it. This stands before the early return below, so that a close after Cancel is also noted.
    closeWhenStopped_ = closeWhenStopped_ || thenClose;
    // exchange() gives the earlier value, so a repeated request ends here and the button is
    // changed once.
    if (cancel_->exchange(true))
        return;
    if (stopButton_) {
        stopButton_->setEnabled(false);
        stopButton_->setText(L("Durduruluyor…", "Stopping…"));
    }
}

// The base class would send a close through reject(). Here the two differ: closing during a save
// also closes the window once the save has stopped, while Cancel or Escape leaves it open with the
// result.
void AddContactsWindow::closeEvent(QCloseEvent* event)
{
    // The reading stops with the window; what it has read is never shown.
    if (phase_ == Phase::reading)
        *stopReading_ = true;
    // The save stops before it commits; the window closes once it has, having added nothing.
    if (phase_ == Phase::adding) {
        stopAdding(true);
        event->ignore();
    } else {
        event->accept();
    }
}

// Cancel in the reading and ready phases, and Escape, come here. During a save the dialog stays
// open, because the base class's reject() would hide it before the outcome is known.
void AddContactsWindow::reject()
{
    if (phase_ == Phase::adding) {
        stopAdding(false);
        return;
    }
    if (phase_ == Phase::reading)
        *stopReading_ = true;
    QDialog::reject();
}
