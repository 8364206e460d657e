/*
 * Supplies the access and ready phases of the base sheet and the deletion that runs behind it.
 * Control goes from start(), which asks for access, to resolve(), which builds the plan in the
 * background, then to readyView(), which shows it, and from the delete button to run(), which
 * hands it to runChange(). plan_ is the state they share: resolve() stores it before the ready
 * phase is built, and both the view and run() read it, so the plan on show is the one carried out.
 * Work off the main thread uses copies, because the sheet may be gone before it ends.
 */
#include "screens/deletesheet.h"

#include "contacts/cleanuperror.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/required.h"
#include "state/model.h"
#include "state/offthread.h"
#include "widgets/pathnote.h"
#include "widgets/sheetparts.h"
#include "widgets/ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

using Theme::TextStyle;

namespace {

// What the background fetch hands back: the plan, or why there is none.
struct Resolved {
    // Left as made by default when `error` is set; the receiver tests `error` first and then
    // ignores the plan.
    DeletePlan plan;
    QString error;
};

// Joins at most the first three names and marks a longer list with an ellipsis, so that a sentence
// stays short. A, B and C give "A, B, C"; with D and E added the result is "A, B, C…".
QString names(const QStringList& list)
{
    QString out = list.mid(0, 3).join(QStringLiteral(", "));
    if (list.size() >= 4)
        out += QStringLiteral("…");
    return out;
}

} // namespace

// The base is built first and gets copies of the two members it needs, so moving `services` into
// services_ afterwards takes nothing away from it.
DeleteSheet::DeleteSheet(Model& model, QList<Person> people, Services services, QWidget* parent)
    : ContactSheet(model,
                   {"deleteSheet", L("Rehberden sil", "Delete from Contacts"), Symbol::trashFill, NamedColor::red, 520},
                   services.reveal, services.backupFolder, parent),
      people_(std::move(people)), services_(std::move(services))
{
    Required::services("DeleteSheet", services_.access, services_.fetchCards, services_.protectedKeys,
                       services_.backupAndDelete, services_.reveal, services_.backupFolder);
    // Belongs in this body, not in the base's constructor: showing a phase needs the virtual
    // view(), which reaches this class only once the base is complete.
    start();
}

DeleteSheet::~DeleteSheet() = default;

// Runs at construction and again from the Try again button. The answer is kept in access_, because
// accessView() words its explanation from it.
void DeleteSheet::start()
{
    access_ = services_.access();
    if (access_.status == AuthorizationStatus::authorized)
        resolve();
    else
        setPhase(Phase::access);
}

void DeleteSheet::resolve()
{
    working(L("Rehber kontrol ediliyor…", "Checking Contacts…"));
    // When the sheet goes, the answer goes with it; the work only holds copies.
    OffThread::run(
        this,
        [people = people_, s = services_] {
            Resolved r;
            // Failures travel back as text in the result. Handlers are tried in order, so the one
            // for CleanupError stands first: its description is shown as it is, while other
            // standard exceptions get a prefix.
            try {
                r.plan = ContactCleaner::prepare(people, s.fetchCards, s.protectedKeys);
            } catch (const CleanupError& e) {
                // The protected list, which cannot be read: its own words.
                r.error = e.description();
            } catch (const std::exception& e) {
                r.error = L("Rehber okunamadı: ", "Couldn't read Contacts: ") + describe(e);
            }
            return r;
        },
        [this](const Resolved& r) {
            if (!r.error.isEmpty())
                return fail(r.error);
            // The plan goes in before the phase changes, because readyView() reads plan_. The tick
            // is cleared with it: a confirmation belongs to the list that was on show, not to a
            // newly resolved one.
            plan_ = r.plan;
            checked_ = false;
            setPhase(Phase::ready);
        });
}

void DeleteSheet::run()
{
    // The button waits for the check box as well, but this test holds on its own: without a tick,
    // or outside the ready phase, a click does nothing.
    if (!checked_ || phase() != Phase::ready)
        return;
    // Copied out because the last function below may run after the sheet is gone; for the same
    // reason neither function captures `this`.
    const QSet<QString> ids = plan_.personIDs;
    runChange(
        L("Yedek alınıyor ve siliniyor…", "Backing up and deleting…"),
        [plan = plan_, backupAndDelete = services_.backupAndDelete] {
            // An exception from here is left to runChange(), which shows the failed phase; the
            // model is then not told of a deletion.
            const ContactCleaner::Deletion d = backupAndDelete(plan);
            return Change{d.deleted, d.backup};
        },
        [ids](Model& model) { model.contactsDeleted(ids); });
}

// The base asks for the access and ready phases alone, so whatever isn't access is taken as ready.
QWidget* DeleteSheet::view(Phase phase)
{
    return phase == Phase::access ? accessView() : readyView();
}

QWidget* DeleteSheet::accessView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("access"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    // No prompt exists here: the store's files decide, and the user is told which one and why.
    const QString what =
        access_.status == AuthorizationStatus::notDetermined
            ? L("Kişileri silebilmek için rehber veritabanı gerekiyor, ama bulunamadı.",
                "To delete contacts, the Contacts database is needed, but it wasn't found.")
            : L("Korvalo rehber dosyalarını okuyup yazamıyor; izinlerini düzeltip tekrar dene.",
                "Korvalo can't read and write the Contacts files; fix their permissions, then try again.");
    QLabel* text = Ui::label(what + QLatin1Char('\n') + access_.description, TextStyle::body, std::nullopt, true);
    text->setObjectName(QStringLiteral("accessText"));
    Ui::makeSelectable(text);
    col->addWidget(text);
    QPushButton* cancel = SheetParts::button(L("Vazgeç", "Cancel"), view);
    connect(cancel, &QPushButton::clicked, this, &DeleteSheet::reject);
    QPushButton* again = SheetParts::button(L("Tekrar dene", "Try again"), view);
    again->setObjectName(QStringLiteral("tryAgain"));
    Ui::makeProminent(again);
    connect(again, &QPushButton::clicked, this, &DeleteSheet::start);
    col->addLayout(SheetParts::buttonRow({cancel, again}));
    return view;
}

// Makes one sentence for each kind of omission that occurs and none for a count of zero. Four
// protected names A to D give the Turkish line "4 kişi atlanacak: korunanlar listesinde (A, B,
// C…).": the number covers the whole list although names() shows three.
QStringList DeleteSheet::skipped(const DeletePlan& plan)
{
    QStringList out;
    const auto count = [](qsizetype n) { return enCount(n, QStringLiteral("contact"), QStringLiteral("contacts")); };
    if (const qsizetype n = plan.protectedNames.size())
        out << L(QString::number(n) + QStringLiteral(" kişi atlanacak: korunanlar listesinde (") +
                     names(plan.protectedNames) + QStringLiteral(")."),
                 count(n) + QStringLiteral(" will be skipped: on the protected list (") + names(plan.protectedNames) +
                     QStringLiteral(")."));
    if (const qsizetype n = plan.mismatched.size())
        out << L(QString::number(n) +
                     QStringLiteral(" kişi atlanacak: rehberdeki kartının numarası listedekiyle uyuşmuyor (") +
                     names(plan.mismatched) + QStringLiteral(")."),
                 count(n) +
                     QStringLiteral(" will be skipped: the number on the Contacts card doesn't match the one in the "
                                    "list (") +
                     names(plan.mismatched) + QStringLiteral(")."));
    if (const qsizetype n = plan.notFound.size())
        out << L(QString::number(n) +
                     QStringLiteral(" kişinin rehber kartı bulunamadı; Yenile'ye basıp tekrar dene (") +
                     names(plan.notFound) + QStringLiteral(")."),
                 QStringLiteral("No Contacts card was found for ") + count(n) +
                     QStringLiteral("; click Refresh and try again (") + names(plan.notFound) + QStringLiteral(")."));
    if (const int n = plan.notInContacts)
        out << L(QString::number(n) + QStringLiteral(" numara zaten rehberde kayıtlı değil."),
                 n == 1 ? QStringLiteral("1 number isn't saved in Contacts anyway.")
                        : QString::number(n) + QStringLiteral(" numbers aren't saved in Contacts anyway."));
    return out;
}

int DeleteSheet::listHeight(qsizetype lines)
{
    // Worked out in qsizetype and narrowed after the cap, so a large count doesn't overflow an
    // int. Of the 22, 20 are the list's top and bottom margins. 5 lines give 21 * 5 + 22 = 127 and
    // 9 give 211; 10 would give 232 and are held at 220.
    return int(std::min<qsizetype>(21 * lines + 22, 220));
}

// Lays out plan_ in one of two forms. With cards to delete, the list is followed by the backup
// note, the check box and the delete button; without cards there is a plain sentence and a Close
// button, so nothing can be confirmed. The skipped people are told in both.
QWidget* DeleteSheet::readyView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("ready"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    const bool any = !plan_.cards.isEmpty();
    // Counted apart from the cards, since the numbers differ when somebody has more than one card.
    // The headline gives both, the delete button the people.
    const qsizetype people = plan_.personIDs.size();
    if (any) {
        const qsizetype cards = plan_.cards.size();
        QLabel* headline =
            Ui::label(L(Lang::num(people) + QStringLiteral(" kişi (") + Lang::num(cards) +
                            QStringLiteral(" rehber kartı) rehberden silinecek."),
                        enCount(people, QStringLiteral("contact"), QStringLiteral("contacts")) + QStringLiteral(" (") +
                            enCount(cards, QStringLiteral("contact card"), QStringLiteral("contact cards")) +
                            QStringLiteral(") will be deleted from Contacts.")),
                      TextStyle::headline, std::nullopt, true);
        headline->setObjectName(QStringLiteral("headline"));
        col->addWidget(headline);
        // With the archive, the protected list was lost: nobody in this list is skipped for it.
        if (!model_.result().archiveLost.isEmpty()) {
            QLabel* lost = Ui::label(L("Korunanlar listesi kaybolan arşivle birlikte gitti: daha önce koruduğun "
                                       "kişiler artık korunmuyor ve bu silmede atlanmıyor. Listeyi buna göre "
                                       "kontrol et.",
                                       "The protected list went with the lost archive: people you protected before "
                                       "aren't protected any more and aren't skipped by this deletion. Check the list "
                                       "with that in mind."),
                                     TextStyle::callout, NamedColor::orange, true);
            lost->setObjectName(QStringLiteral("archiveLost"));
            col->addWidget(lost);
        }

        QScrollArea* scroll = nullptr;
        QVBoxLayout* lines = nullptr;
        QWidget* frame = SheetParts::scrollingCard("lines", 8, listHeight(plan_.lines.size()), view, &scroll, &lines);
        lines->setContentsMargins(10, 10, 10, 10);
        lines->setSpacing(3);
        const QFont callout = Theme::font(TextStyle::callout);
        // One line each, cut when too long: the sheet's width less the padding, margins and the bar
        // that a longer list shows.
        const int room = contentWidth() - 20 - scroll->verticalScrollBar()->sizeHint().width();
        for (const QString& line : plan_.lines) {
            QLabel* l = Ui::label(QFontMetrics(callout).elidedText(line, Qt::ElideRight, room), TextStyle::callout);
            l->setToolTip(line);
            // Names start the lines, which stand 3 apart: "Özgür" keeps the dots over its capital.
            Ui::roomForMarks(l);
            lines->addWidget(l);
        }
        // Takes up spare height, so that a few lines stay together at the top.
        lines->addStretch(1);
        col->addWidget(frame);

        col->addWidget(backupFolderNote(
            L("Silme, bu bilgisayardaki rehber veritabanına yazılır; bu rehberi eşitleyen cihazlar değişikliği bir "
              "sonraki eşitlemede görür. Önce bu kişilerin yedeği şu klasöre yazılır:",
              "The deletion is written to the address book database on this computer; devices that sync with it "
              "see the change at their next sync. A backup of these contacts is first written to this folder:"),
            L("Yedek yazılamazsa hiçbir kişi silinmez.", "If the backup can't be written, no contact is deleted.")));
        col->addWidget(Ui::label(L("Bu liste, bu bilgisayardaki kayıtlardan derlenmiştir ve eksik olabilir. Silme "
                                   "kararı ve sonuçları sana aittir "
                                   "(Kullanım Şartları, madde 3 ve 4).",
                                   "This list is compiled from the records on this computer and may be incomplete. The "
                                   "decision to delete and "
                                   "its consequences are yours (Terms of Use, sections 3 and 4)."),
                                 TextStyle::callout, NamedColor::orange, true));
    } else {
        QLabel* none = Ui::label(L("Silinecek rehber kartı bulunamadı.", "No contact cards to delete were found."),
                                 TextStyle::body, std::nullopt, true);
        none->setObjectName(QStringLiteral("headline"));
        col->addWidget(none);
    }
    const QStringList skips = skipped(plan_);
    for (qsizetype i = 0; i < skips.size(); ++i) {
        // The row has no parent yet; addLayout() below hands it and its widgets over to `view`.
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        QLabel* symbol = Ui::symbol(Symbol::infoCircle, 15, NamedColor::orange, view);
        row->addWidget(symbol, 0, Qt::AlignTop);
        QLabel* text = Ui::label(skips[i], TextStyle::callout, NamedColor::orange, true);
        // Numbered by position among the sentences shown, not by kind: when missing cards are the
        // sole reason, their line is "skipped0".
        text->setObjectName(QStringLiteral("skipped") + QString::number(i));
        Ui::roomForMarks(text);
        row->addWidget(text, 1);
        col->addLayout(row);
    }
    QPushButton* cancel = SheetParts::button(any ? L("Vazgeç", "Cancel") : L("Kapat", "Close"), view);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &DeleteSheet::reject);
    if (!any) {
        col->addLayout(SheetParts::buttonRow({cancel}));
        return view;
    }
    QPushButton* del = SheetParts::button(
        L(Lang::num(people) + QStringLiteral(" kişiyi sil"),
          QStringLiteral("Delete ") + enCount(people, QStringLiteral("contact"), QStringLiteral("contacts"))),
        view);
    del->setObjectName(QStringLiteral("delete"));
    // Ties the button to the tick that run() tests. The answer lives in checked_, so it outlasts a
    // rebuild of this view, until resolve() clears it.
    confirmation(L("Listeyi kontrol ettim, bu kişileri silmek istiyorum",
                   "I've checked the list and want to delete these contacts"),
                 del, col);
    Theme::setTone(del, NamedColor::red, QPalette::Button);
    connect(del, &QPushButton::clicked, this, &DeleteSheet::run);
    col->addLayout(SheetParts::buttonRow({cancel, del}));
    return view;
}

// `deleted` counts cards, not people, so it can be larger than the number on the delete button.
QString DeleteSheet::doneText(int deleted) const
{
    return L(Lang::num(deleted) +
                 QStringLiteral(" rehber kartı silindi. Bu rehberi eşitleyen cihazlar değişikliği bir sonraki "
                                "eşitlemede görür."),
             enCount(deleted, QStringLiteral("contact card"), QStringLiteral("contact cards")) +
                 QStringLiteral(" deleted. Devices that sync with this address book see the change at their "
                                "next sync."));
}

QString DeleteSheet::undoText() const
{
    return L("Geri almak için bu dosyadaki kişileri rehberine yeniden ekleyebilirsin.",
             "To undo, add the contacts in this file back to your Contacts.");
}
