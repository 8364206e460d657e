#include "screens/mergesheet.h"

#include "contacts/contactsaccess.h"
#include "contacts/mergeerror.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/required.h"
#include "state/model.h"
#include "state/offthread.h"
#include "widgets/colors.h"
#include "widgets/elidedlabel.h"
#include "widgets/pathnote.h"
#include "widgets/sheetparts.h"
#include "widgets/symbols.h"
#include "widgets/ui.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using Theme::TextStyle;

namespace {

// What the background fetch hands back: the cards in the group's order, or why there are none.
struct Fetched {
    QList<Contact> cards;
    QString error;
};

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// One card of the list: the whole row is the button that makes the card the one that stays. The
// rows are one choice, as radio buttons are: checkable, the kept one checked, heard so by assistive
// technology, and one Tab stop (the kept row), the arrow keys moving the choice among them.
class ChoiceRow : public QAbstractButton {
  public:
    ChoiceRow(bool kept, QWidget* parent) : QAbstractButton(parent), kept_(kept)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setCheckable(true);
        setAutoExclusive(true);
        setKept(kept);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    // As narrow as the parts that give way allow: the card's details are cut short before the row
    // grows past the list.
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    void setKept(bool kept)
    {
        kept_ = kept;
        // The others of the choice follow when this one is checked.
        if (kept)
            setChecked(true);
        // Tab comes into the list on the kept row and goes on out of it.
        setFocusPolicy(kept ? Qt::StrongFocus : Qt::ClickFocus);
        update();
    }

  protected:
    // The list scrolls to the row the arrow keys moved to.
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(this, 0, 0);
                break;
            }
    }

    // The labels leave the mouse to the row: a part cut short shows its whole text from here.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QAbstractButton::event(event);
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        for (const ElidedLabel* part : findChildren<ElidedLabel*>())
            if (part->elided() && QRect(part->mapTo(this, QPoint(0, 0)), part->size()).contains(help->pos()))
                tip = part->fullText();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!kept_ && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (kept_)
            p.fillPath(path, Colors::tinted(NamedColor::accent, 0.12, this));
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
            p.strokePath(ring, QPen(Colors::of(NamedColor::accent, this), 2));
        }
    }

  private:
    bool kept_;
};

// A label that lets the row under it take the clicks.
QLabel* rowLabel(const QString& text, TextStyle style, std::optional<NamedColor> tone = std::nullopt)
{
    QLabel* l = Ui::label(text, style, tone);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    Ui::roomForMarks(l);
    return l;
}

// The same for a part of the row that is cut short where the row is short of room, down to
// `shortest` (never more than its whole text).
ElidedLabel* rowPart(const QString& text, TextStyle style, std::optional<NamedColor> tone, int shortest = 0)
{
    auto* l = new ElidedLabel(text);
    l->setFont(Theme::font(style));
    if (tone)
        Theme::setTone(l, *tone);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setShortest(shortest);
    Ui::roomForMarks(l);
    return l;
}

} // namespace

MergeSheet::MergeSheet(Model& model, DuplicateGroup group, Services services, QWidget* parent)
    : ContactSheet(model,
                   {"mergeSheet", L("Çift kayıtları birleştir", "Merge duplicates"), Symbol::arrowTriangleMerge,
                    NamedColor::primary, 560},
                   services.reveal, services.backupFolder, parent),
      group_(std::move(group)), services_(std::move(services))
{
    Required::services("MergeSheet", services_.access, services_.fetchCards, services_.backupAndMerge, services_.reveal,
                       services_.backupFolder);
    resolve();
}

MergeSheet::~MergeSheet() = default;

QString MergeSheet::keepID() const
{
    return keep_ < cards_.size() ? cards_[keep_].identifier : QString();
}

std::optional<MergePlan> MergeSheet::plan() const
{
    if (phase() != Phase::ready)
        return std::nullopt;
    return ContactMerger::planAt(cards_, keep_);
}

void MergeSheet::choose(const QString& identifier)
{
    const auto at =
        std::find_if(cards_.cbegin(), cards_.cend(), [&](const Contact& c) { return c.identifier == identifier; });
    if (at != cards_.cend())
        choose(at - cards_.cbegin());
}

void MergeSheet::choose(qsizetype position)
{
    if (phase() != Phase::ready || position < 0 || position >= cards_.size())
        return;
    keep_ = position;
    checked_ = false;
    if (choices_.isEmpty() || !preview_)
        return rebuild();
    // In place: the rows keep their widgets, the list its scroll position and the focus its row.
    for (const Choice& c : std::as_const(choices_))
        showChoice(c, c.position == keep_);
    if (const std::optional<MergePlan> planned = plan())
        preview_->setText(preview(*planned));
    if (confirm_)
        confirm_->setChecked(false);
}

void MergeSheet::showChoice(const Choice& choice, bool kept)
{
    static_cast<ChoiceRow*>(choice.row)->setKept(kept);
    choice.mark->setText(Symbols::glyph(kept ? Symbol::largecircleFillCircle : Symbol::circle));
    Theme::setTone(choice.mark, kept ? NamedColor::accent : NamedColor::secondary);
    choice.badge->setText(kept ? L("Kalacak", "Stays") : L("Silinecek", "Will be deleted"));
    Theme::setTone(choice.badge, kept ? NamedColor::green : NamedColor::red);
    // What a screen reader says of the row: the card and whether it stays or goes.
    choice.row->setAccessibleName(choice.name + QStringLiteral(", ") + choice.badge->text());
}

QString MergeSheet::preview(const MergePlan& plan)
{
    QStringList parts;
    const auto part = [&](qsizetype n, const char* tr, const char* one, const char* many) {
        if (n > 0)
            parts << L(QString::number(n) + QString::fromUtf8(tr),
                       enCount(n, QString::fromUtf8(one), QString::fromUtf8(many)));
    };
    part(plan.addedNumbers.size(), " numara", "number", "numbers");
    part(plan.addedEmails.size(), " e-posta", "email address", "email addresses");
    part(plan.addedOther, " başka bilgi", "other detail", "other details");
    const qsizetype r = plan.remove.size();
    const QString deletion = L(QString::number(r) + QStringLiteral(" kart silinecek."),
                               r == 1 ? QStringLiteral("1 card will be deleted.")
                                      : QString::number(r) + QStringLiteral(" cards will be deleted."));
    const QString name = quoted(Duplicates::summary(plan.keep, QString()).displayName());
    if (parts.isEmpty())
        return L(name +
                     QStringLiteral(" kartına eklenecek yeni bilgi yok (diğer kartlardaki her şey onda zaten var). "),
                 QStringLiteral("Nothing new to add to ") + name +
                     QStringLiteral(" (it already has everything on the other cards). ")) +
               deletion;
    return L(name + QStringLiteral(" kartına eklenecek: "),
             QStringLiteral("Will be added to ") + name + QStringLiteral(": ")) +
           parts.join(QStringLiteral(", ")) + QStringLiteral(". ") + deletion;
}

QString MergeSheet::detail(const Contact& card)
{
    const DupCard summary = Duplicates::summary(card, QString());
    const QStringList values = summary.numbers + summary.emails;
    if (values.isEmpty())
        return L("numara ya da e-posta yok", "no number or email");
    QString out = values.mid(0, 3).join(QStringLiteral(", "));
    if (values.size() >= 4)
        out += QStringLiteral("…");
    return out;
}

int MergeSheet::listHeight(qsizetype cards)
{
    return int(std::min<qsizetype>(64 * cards + 16, 260));
}

void MergeSheet::resolve()
{
    working(L("Rehber kontrol ediliyor…", "Checking Contacts…"));
    const ContactsAccess::Access access = services_.access();
    if (access.status != AuthorizationStatus::authorized) {
        // No prompt exists here: the store's files decide, and the sheet says which one and why.
        return fail(L("Rehber dosyalarına erişim yok. ", "No access to the Contacts files. ") + access.description +
                    QLatin1Char('\n') +
                    L("İzinleri düzeltip Çift kayıtlar ekranındaki \"Yeniden tara\" ile tekrar dene.",
                      "Fix the permissions, then use \"Scan again\" on the Duplicates screen and try again."));
    }
    // When the sheet goes, the answer goes with it; the work only holds copies.
    OffThread::run(
        this,
        [group = group_.cards, fetch = services_.fetchCards] {
            Fetched f;
            try {
                f.cards = ContactMerger::fetchGroup(group, fetch);
            } catch (const MergeError& e) {
                f.error = e.description();
            } catch (const std::exception& e) {
                f.error = L("Rehber okunamadı: ", "Couldn't read Contacts: ") + describe(e);
            }
            return f;
        },
        [this](const Fetched& f) {
            if (!f.error.isEmpty())
                return fail(f.error);
            cards_ = f.cards;
            // The group's first card, the richest, stays unless it is gone.
            const auto preferred = std::find_if(cards_.cbegin(), cards_.cend(), [&](const Contact& c) {
                return !group_.cards.isEmpty() && group_.cards.first().summarises(c);
            });
            keep_ = preferred == cards_.cend() ? 0 : preferred - cards_.cbegin();
            checked_ = false;
            setPhase(Phase::ready);
        });
}

void MergeSheet::run()
{
    const std::optional<MergePlan> planned = plan();
    if (!checked_ || !planned)
        return;
    // Outside the ready phase the sheet holds no cards.
    cards_.clear();
    runChange(
        L("Yedek alınıyor ve birleştiriliyor…", "Backing up and merging…"),
        [job = *planned, backupAndMerge = services_.backupAndMerge] {
            return Change{int(job.remove.size()), backupAndMerge(job)};
        },
        [](Model& model) { model.contactsChanged(); });
}

QWidget* MergeSheet::view(Phase)
{
    return readyView();
}

QWidget* MergeSheet::cardChoice(qsizetype position, QWidget* parent)
{
    const Contact& card = cards_[position];
    const bool kept = position == keep_;
    auto* row = new ChoiceRow(kept, parent);
    row->setObjectName(QStringLiteral("card:") + card.identifier);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 8, 10, 8);
    h->setSpacing(10);
    QLabel* mark = Ui::symbol(Symbol::circle, 18, NamedColor::secondary, row);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(mark, 0, Qt::AlignVCenter);

    const DupCard summary = Duplicates::summary(card, QString());
    // What the user confirms against, whether the card stays or goes and its account, always shows
    // whole; the name keeps up to a third of the row and the rest of the details give way first.
    const int third = contentWidth() / 3;
    // The rest of what the row shows, for a screen reader: organisation, details and account.
    QStringList about;
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    ElidedLabel* name = rowPart(summary.displayName(), TextStyle::body, std::nullopt, third);
    name->setObjectName(QStringLiteral("name"));
    nameLine->addWidget(name);
    // A card without a person's name already shows its organisation as its name.
    if (!summary.org.isEmpty() && summary.org != summary.displayName()) {
        ElidedLabel* org = rowPart(summary.org, TextStyle::caption, NamedColor::secondary);
        org->setObjectName(QStringLiteral("org"));
        nameLine->addWidget(org, 0, Qt::AlignBaseline);
        about.append(summary.org);
    }
    nameLine->addStretch(1);
    text->addLayout(nameLine);
    ElidedLabel* detailLine = rowPart(detail(card), TextStyle::caption, NamedColor::secondary);
    about.append(detailLine->fullText());
    detailLine->setObjectName(QStringLiteral("detail"));
    text->addWidget(detailLine);
    h->addLayout(text, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    QLabel* badge = rowLabel(QString(), TextStyle::caption, NamedColor::red);
    badge->setObjectName(QStringLiteral("badge"));
    badge->setFont(Theme::font(TextStyle::caption, QFont::DemiBold));
    Ui::roomForMarks(badge);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    right->addWidget(badge, 0, Qt::AlignRight);
    // The account of this very card: another file's card may carry the same identifier.
    const auto inGroup =
        std::find_if(group_.cards.begin(), group_.cards.end(), [&](const DupCard& c) { return c.summarises(card); });
    if (inGroup != group_.cards.end() && !inGroup->account.isEmpty()) {
        ElidedLabel* account = rowPart(inGroup->account, TextStyle::caption, NamedColor::tertiary, third);
        account->setObjectName(QStringLiteral("account"));
        account->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(account, 0, Qt::AlignRight);
        about.append(inGroup->account);
    }
    row->setAccessibleDescription(about.join(QStringLiteral("; ")));
    choices_.append({position, row, mark, badge, summary.displayName()});
    showChoice(choices_.last(), kept);
    right->addStretch(1);
    h->addLayout(right);

    connect(row, &QAbstractButton::clicked, this, [this, position] {
        // Rebuilt later: the row that was pressed is still handling its click.
        QMetaObject::invokeMethod(
            this, [this, position] { choose(position); }, Qt::QueuedConnection);
    });
    return row;
}

QWidget* MergeSheet::readyView()
{
    QVBoxLayout* col = nullptr;
    QWidget* view = SheetParts::column("ready", this, &col);
    choices_.clear();
    preview_ = nullptr;
    confirm_ = nullptr;
    col->addWidget(
        Ui::label(L("Hangi kart kalsın? Diğer kartlardaki bilgiler bu karta eklenir, sonra o kartlar silinir.",
                    "Which card should stay? The details on the other cards are added to it, then those "
                    "cards are deleted."),
                  TextStyle::body, std::nullopt, true));

    QScrollArea* scroll = nullptr;
    QVBoxLayout* rows = nullptr;
    col->addWidget(SheetParts::scrollingCard("cards", 10, listHeight(cards_.size()), view, &scroll, &rows));
    // The rows take the keyboard, the kept one a Tab stop and the arrow keys moving among them, and
    // the list scrolls to the one that has it: the list itself is no stop, as it would show no focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < cards_.size(); ++i) {
        QWidget* row = cardChoice(i, scroll->widget());
        row->setFixedHeight(64);
        rows->addWidget(row);
    }
    rows->addStretch(1);

    QPushButton* cancel = SheetParts::button(L("Vazgeç", "Cancel"), view);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &MergeSheet::reject);
    const std::optional<MergePlan> planned = plan();
    if (!planned) {
        col->addLayout(SheetParts::buttonRow({cancel}));
        return view;
    }

    auto* previewRow = new QHBoxLayout;
    previewRow->setSpacing(6);
    previewRow->addWidget(Ui::symbol(Symbol::arrowTriangleMerge, 16, NamedColor::accent, view), 0, Qt::AlignTop);
    QLabel* previewText = Ui::label(preview(*planned), TextStyle::body, std::nullopt, true);
    previewText->setObjectName(QStringLiteral("preview"));
    preview_ = previewText;
    previewRow->addWidget(previewText, 1);
    col->addLayout(previewRow);

    if (group_.keys().intersects(model_.result().protectedKeys)) {
        auto* note = new QHBoxLayout;
        note->setSpacing(6);
        note->addWidget(Ui::symbol(Symbol::lockShieldFill, 16, NamedColor::green, view), 0, Qt::AlignTop);
        QLabel* text = Ui::label(L("Bu grupta korunan bir numara var. Birleştirme numara silmez: hepsi kalan kartta "
                                   "toplanır ve koruma sürer.",
                                   "This group has a protected number. Merging doesn't delete numbers: they all end up "
                                   "on the remaining card and stay protected."),
                                 TextStyle::callout, NamedColor::green, true);
        text->setObjectName(QStringLiteral("protectedNote"));
        note->addWidget(text, 1);
        col->addLayout(note);
    }
    col->addWidget(backupFolderNote(
        L("Telefon, e-posta, adres, web adresi, tarihler, şirket ve fotoğraf taşınır; notlar taşınmaz. Önce gruptaki "
          "bütün kartların yedeği şu klasöre yazılır:",
          "Phone numbers, email addresses, postal addresses, web addresses, dates, company and photo are carried "
          "over; notes are not. A backup of every card in the group is first written to this folder:"),
        L("Yedek yazılamazsa hiçbir şey değişmez. Bu rehberi eşitleyen cihazlar değişikliği bir sonraki eşitlemede "
          "görür.",
          "If the backup can't be written, nothing changes. Devices that sync with this address book see the change "
          "at their next sync.")));
    col->addWidget(
        Ui::label(L("Bu kartların aynı kişiye ait olduğuna sen karar verirsin; karar ve sonuçları sana aittir "
                    "(Kullanım Şartları, madde 3 ve 4).",
                    "You decide whether these cards belong to the same person; the decision and its "
                    "consequences are yours (Terms of Use, sections 3 and 4)."),
                  TextStyle::callout, NamedColor::orange, true));
    // The cards the merge joins: the kept one and those it removes.
    const qsizetype n = planned->remove.size() + 1;
    QPushButton* merge = SheetParts::button(L(Lang::num(n) + QStringLiteral(" kartı birleştir"),
                                              QStringLiteral("Merge ") + Lang::num(n) + QStringLiteral(" cards")),
                                            view);
    merge->setObjectName(QStringLiteral("merge"));
    confirmation(L("Kartları kontrol ettim, birleştirmek istiyorum", "I've checked the cards and want to merge them"),
                 merge, col);
    confirm_ = view->findChild<QCheckBox*>(QStringLiteral("confirm"));
    connect(merge, &QPushButton::clicked, this, &MergeSheet::run);
    col->addLayout(SheetParts::buttonRow({cancel, merge}));
    return view;
}

QString MergeSheet::doneText(int deleted) const
{
    return L(QStringLiteral("Birleştirildi: bilgiler tek kartta toplandı, ") + Lang::num(deleted) +
                 QStringLiteral(" kart silindi. Bu rehberi eşitleyen cihazlar değişikliği bir sonraki eşitlemede "
                                "görür."),
             QStringLiteral("Merged: the details are now on one card and ") +
                 enCount(deleted, QStringLiteral("card was"), QStringLiteral("cards were")) +
                 QStringLiteral(" deleted. Devices that sync with this address book see the change at their next "
                                "sync."));
}

QString MergeSheet::undoText() const
{
    return L("Geri almak için bu dosyadaki kartları rehberine yeniden ekleyebilirsin.",
             "To undo, add the cards in this file back to your Contacts.");
}
