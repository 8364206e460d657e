/*
 * Builds a dialog with a short summary, links to the two full legal texts and two decision
 * buttons, and keeps it open until one of the decisions goes through. Declining goes straight to
 * decide(); accepting first runs the caller's action and reaches decide() when that answers no
 * failure text, otherwise the text is shown and the user can try again. decide() sets decided_,
 * the flag closeEvent() checks before it lets the window close. The size is fixed, so fit() has to
 * run again after a text is added.
 */
#include "screens/termsgate.h"

#include "core/lang.h"
#include "core/required.h"
#include "screens/legal.h"
#include "screens/legalviewer.h"
#include "widgets/card.h"
#include "widgets/sheet.h"
#include "widgets/ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using Theme::TextStyle;

namespace {

struct Point {
    Symbol symbol;
    QString text;
};

// The card is made without a parent; the constructor's layout adopts it, which also settles who
// deletes it.
QWidget* summary()
{
    // Filled on each call, not static, so L() is evaluated when the gate is built. The loop below
    // takes the array's length from its entries: a new point needs no other change.
    const Point points[] = {
        {Symbol::lockShieldFill,
         L("Uygulama kayıtlarını yalnızca bu bilgisayarda okur; hiçbir veriyi dışarı göndermez.",
           "The app reads your records only on this computer; it doesn't send any data anywhere.")},
        {Symbol::exclamationmarkTriangleFill,
         L("Gösterilen tarihler ve listeler bu bilgisayardaki kayıtlardan derlenir; eksik ya da hatalı olabilir. Bir "
           "karar vermeden önce bilgiyi kendin doğrula.",
           "The dates and lists shown are compiled from the records on this computer; they may be incomplete or wrong. "
           "Verify the information yourself before you make a decision.")},
        {Symbol::trashFill,
         L("Rehberinden kimi sileceğine yalnızca sen karar verirsin. Silme, rehberinin eşitlendiği diğer cihazlara da "
           "yansır; kararın ve sonuçlarının sorumluluğu sana aittir.",
           "Only you decide who to delete from your Contacts. The deletion also reaches every device your Contacts are "
           "synced with; you are responsible for the decision and its consequences.")},
        {Symbol::docTextFill,
         L("Her silme ve birleştirmeden önce ilgili kartların yedeği alınır ve geri okunarak doğrulanır; yedek "
           "doğrulanamazsa rehberine dokunulmaz.",
           "Every deletion and merge is preceded by a backup of the cards involved, read back and verified; if the "
           "backup can't be verified, your Contacts are left untouched.")},
    };
    auto* box = new Card(nullptr, 10);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(12);
    for (const Point& point : points) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        QLabel* icon = Ui::symbol(point.symbol, 20, NamedColor::accent);
        // A fixed column makes the texts start at the same place however wide each symbol is: 26
        // for the icon plus 12 of spacing, 38 from the card's inner margin.
        icon->setFixedWidth(26);
        icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(Ui::label(point.text, TextStyle::body, std::nullopt, true), 1);
        v->addLayout(row);
    }
    return box;
}

} // namespace

TermsGate::TermsGate(Accept accept, QWidget* parent, std::function<void()> quit)
    : QDialog(parent), accept_(std::move(accept)), quit_(std::move(quit))
{
    // Uses the members, because the initialisers have already moved the parameters away.
    Required::services("TermsGate", accept_, quit_);
    setWindowTitle(QStringLiteral("Korvalo"));
    // No close button: only the two decisions end the gate.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setPixmap(QApplication::windowIcon().pixmap(56, 56));
    // QIcon::pixmap may give a smaller picture than asked for, or an empty one when no window icon
    // is set; the fixed size keeps the titles in place either way.
    icon->setFixedSize(56, 56);
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = Ui::label(L("Başlamadan önce", "Before you start"), TextStyle::title2);
    title->setFont(Theme::font(TextStyle::title2, QFont::DemiBold));
    titles->addWidget(title);
    titles->addWidget(
        Ui::label(L("Kullanım Şartları ve Gizlilik Politikası · sürüm ", "Terms of Use and Privacy Policy · version ") +
                      Legal::version,
                  TextStyle::callout, NamedColor::secondary, true));
    header->addLayout(titles, 1);
    v->addLayout(header);

    v->addWidget(summary());

    v->addWidget(
        Ui::label(L("Bu özet, metinlerin yerine geçmez. Devam ederek aşağıdaki iki metnin tamamını kabul etmiş "
                    "olursun.",
                    "This summary doesn't replace the documents. By continuing, you accept the two documents "
                    "below in full."),
                  TextStyle::callout, NamedColor::secondary, true));

    auto* reading = new QHBoxLayout;
    auto* readTerms = new QPushButton(L("Kullanım Şartları'nı oku", "Read the Terms of Use"));
    auto* readPrivacy = new QPushButton(L("Gizlilik Politikası'nı oku", "Read the Privacy Policy"));
    for (QPushButton* b : {readTerms, readPrivacy}) {
        Ui::makeLink(b);
        // Push buttons in a QDialog are auto-default, so Enter would press the one with the focus.
        // Turned off here and on the decline button, Enter goes to the default button, which is
        // agree.
        b->setAutoDefault(false);
        reading->addWidget(b);
    }
    reading->addStretch(1);
    connect(readTerms, &QPushButton::clicked, this, [this] { read(Legal::termsText()); });
    connect(readPrivacy, &QPushButton::clicked, this, [this] { read(Legal::privacyText()); });
    v->addLayout(reading);

    auto* decisions = new QHBoxLayout;
    auto* decline = new QPushButton(L("Kabul etmiyorum, çık", "I don't accept, quit"));
    Ui::makePlain(decline);
    decline->setAutoDefault(false);
    auto* agree = new QPushButton(L("Okudum, kabul ediyorum", "I've read and accept"));
    Ui::makeProminent(agree);
    agree->setDefault(true);
    agree->setAutoDefault(true);
    decisions->addWidget(decline);
    decisions->addStretch(1);
    decisions->addWidget(agree);
    v->addLayout(decisions);
    // Hands over quit_ itself, not a copy, so the gate has to live until decide() has returned.
    connect(decline, &QPushButton::clicked, this, [this] { decide(quit_); });
    connect(agree, &QPushButton::clicked, this, &TermsGate::agree);
    agree->setFocus();
    // Last, because the height is computed from the rows the layout holds at this moment.
    fit();
}

void TermsGate::fit()
{
    // 580 wide, as high as the wrapped texts need at that width (a fixed-size layout would take the
    // wrapping labels' narrower natural width instead).
    setFixedSize(580, layout()->totalHeightForWidth(580));
}

// Runs the caller's action and ends the gate only when it answers nothing; an empty accept_ counts
// as success. Each further click runs the action again, so it must bear being repeated after a
// failure.
void TermsGate::agree()
{
    const std::optional<QString> failed = accept_ ? accept_() : std::nullopt;
    // No action is passed on, since accept_ has already done its work.
    if (!failed)
        return decide(nullptr);
    // The label is made at the first failure and reused for later ones, so repeated failures
    // replace the text instead of stacking up rows.
    if (!failure_) {
        // Above the two decisions, the last row.
        failure_ = Ui::wrapped(*failed, TextStyle::callout, NamedColor::red, QStringLiteral("acceptanceFailure"));
        Ui::makeSelectable(failure_);
        auto* v = static_cast<QVBoxLayout*>(layout());
        // The layout holds five items before this: header, summary, notice, reading links,
        // decisions. Index 5 - 1 = 4 puts the label between the links and the decisions.
        v->insertWidget(v->count() - 1, failure_);
    }
    failure_->setText(*failed);
    failure_->show();
    fit();
}

void TermsGate::read(const QString& text)
{
    // The gate is passed as the viewer's parent. showing_ is a QPointer, so it turns null by
    // itself once the viewer is destroyed, and it is set before presenting so that showing()
    // already answers the viewer by then.
    auto* viewer = new LegalViewer(text, this);
    showing_ = viewer;
    Sheet::present(viewer);
}

void TermsGate::decide(const std::function<void()>& action)
{
    // Set before the action runs: if quitting closes the windows, closeEvent() must already let
    // this one go, or it would refuse the close.
    decided_ = true;
    if (action)
        action();
    // Both decisions end with the Accepted result, so the dialog's result code does not tell them
    // apart; the callbacks do. The base method is named because reject() is empty here and would
    // leave the dialog open.
    QDialog::accept();
}

void TermsGate::reject()
{
    // Escape and every other dismissal leave the gate open.
}

void TermsGate::closeEvent(QCloseEvent* event)
{
    // Once decided, the event keeps its default accepted state and the window closes.
    if (!decided_)
        event->ignore();
}
