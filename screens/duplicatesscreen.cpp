/*
 * Builds the duplicates pane as a fixed header over one content area, which shows either the list
 * page or a single panel for the current state. The model's signals drive it: a change of state or
 * groups runs updateHeader and then updateContent, which brings the rows up to date before it
 * decides what is visible. User actions go the other way, from the buttons and the delegate's
 * signals into the model or the merge sheet service. The update methods use the header widgets,
 * the rows and the content layout without checks, so the constructor creates them all before its
 * first update.
 */
#include "screens/duplicatesscreen.h"

#include "core/lang.h"
#include "core/required.h"
#include "screens/duplicaterows.h"
#include "state/model.h"
#include "state/pane.h"
#include "widgets/actionnote.h"
#include "widgets/focus.h"
#include "widgets/spinner.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"
#include "widgets/ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using Theme::TextStyle;

namespace {

// A wrapped text of a fixed width (placed by alignment, it would otherwise get its one-line width),
// centred in a wider column. The column's layout asks for the height at its own width, which for a
// plain label is the height of fewer, longer lines: the last lines were cut off. The label answers
// for the width it will have.
class CentredText : public QLabel {
  public:
    CentredText(const QString& content, TextStyle style, std::optional<NamedColor> tone, int width)
    {
        setText(content);
        setFont(Theme::font(style));
        // Callers pass in a scan's failure text or the store's access reason; markup characters in
        // them are to appear as they are.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        if (tone)
            Theme::setTone(this, *tone);
        setAlignment(Qt::AlignHCenter);
        // Sets the maximum width as well, which is where heightForWidth reads the label's real
        // width from.
        setFixedWidth(width);
        Ui::makeSelectable(this);
    }

    // In a column 900 wide, a label fixed at 520 is asked for its height at 900 and answers for
    // 520. Narrower widths pass through unchanged.
    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
};

// A list shorter than n is joined whole, and an empty one gives an empty string, which cardLine
// tests for.
QString joinFirst(const QStringList& values, qsizetype n)
{
    return values.mid(0, n).join(QStringLiteral(", "));
}

} // namespace

DuplicatesScreen::DuplicatesScreen(Model& model, Services services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services))
{
    // The three callbacks are later called without a check. They are read from the member because
    // the parameter has already been moved from.
    Required::services("DuplicatesScreen", services_.access, services_.requestAccess, services_.mergeSheet);
    setObjectName(QStringLiteral("duplicatesView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header: the title with its count, then the pane's hint and the actions.
    const Pane pane(Pane::duplicates);
    const Ui::PaneHeader header = Ui::paneHeader(pane.title());
    QVBoxLayout* v = header.column;
    subtitle_ = header.subtitle;
    subtitle_->setObjectName(QStringLiteral("subtitle"));

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    QLabel* hint = Ui::label(pane.hint(), TextStyle::callout, NamedColor::secondary, true);
    hint->setToolTip(pane.hint());
    // Room for three lines and 2 pixels; the tooltip holds the whole hint for when it needs more.
    hint->setMaximumHeight(QFontMetrics(hint->font()).lineSpacing() * 3 + 2);
    row->addWidget(hint, 1, Qt::AlignVCenter);
    bringBack_ = Ui::button(QString());
    bringBack_->setObjectName(QStringLiteral("bringBack"));
    bringBack_->setToolTip(L("\"Çift değil\" diyerek gizlediğin grupları yeniden listeler",
                             "Lists the groups you hid as \"not duplicates\" again"));
    connect(bringBack_, &QPushButton::clicked, &model_, [this] {
        // Armed before the model is asked: afterwards would be too late for an outcome reported
        // during the call itself.
        actionNote_->arm();
        model_.resetIgnoredDuplicates();
    });
    scanAgain_ = Ui::button(QString());
    Symbols::setIcon(scanAgain_, Symbol::arrowClockwise, NamedColor::accent);
    Ui::setButtonText(scanAgain_, L("Yeniden tara", "Scan again"));
    scanAgain_->setObjectName(QStringLiteral("scanAgain"));
    connect(scanAgain_, &QPushButton::clicked, &model_, [this] { model_.scanDuplicates(); });
    row->addWidget(bringBack_, 0, Qt::AlignVCenter);
    row->addWidget(scanAgain_, 0, Qt::AlignVCenter);
    v->addLayout(row);
    // Why hiding a group or bringing the groups back was not saved.
    actionNote_ = new ActionNote(model_);
    v->addWidget(actionNote_);
    column->addWidget(header.widget);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    Theme::setTone(divider, NamedColor::quaternaryFill);
    column->addWidget(divider);

    contentLayout_ = new QVBoxLayout;
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(contentLayout_, 1);
    // groupList sets rows_, delegate_ and list_, so it has to run before the connection to rows_
    // and the first updateContent below.
    contentLayout_->addWidget(groupList(), 1);

    connect(&model_, &Model::dupStateChanged, this, [this] {
        updateHeader();
        updateContent();
    });
    connect(&model_, &Model::dupGroupsChanged, this, [this] {
        updateHeader();
        updateContent();
    });
    connect(&model_, &Model::dupIgnoredChanged, this, &DuplicatesScreen::updateHeader);
    // The protected marks follow the last load (the Merge buttons whether one runs: the list's).
    connect(&model_, &Model::resultChanged, rows_, &DuplicateRows::redraw);
    // The signals tell only of later changes, and the model may already hold a result when the
    // screen is made.
    updateHeader();
    updateContent();
}

DuplicatesScreen::~DuplicatesScreen() = default;

void DuplicatesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first visit starts the first scan; later ones show the last result.
    if (model_.dupState().kind == Model::DupState::Kind::idle)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again because the call is queued: a scan may have started since, for
                // instance from an earlier queued call when the screen was shown twice in a row.
                // With the screen as context, the call is dropped if the screen is destroyed
                // first.
                if (model_.dupState().kind == Model::DupState::Kind::idle)
                    model_.scanDuplicates();
            },
            Qt::QueuedConnection);
}

// Turkish keeps one form after a number, as in "3 grup", while English needs both the singular and
// the plural.
QString DuplicatesScreen::subtitle(qsizetype groups)
{
    return L(Lang::num(groups) + QStringLiteral(" grup"),
             enCount(groups, QStringLiteral("group"), QStringLiteral("groups")));
}

QString DuplicatesScreen::caption(const DuplicateGroup& group)
{
    QStringList parts;
    parts << (group.reason == DuplicateGroup::Reason::sameName
                  ? L("Aynı ad", "Same name")
                  : L("Aynı numara, farklı ad", "Same number, different names"));
    parts << QString::number(group.cards.size()) + L(" kart", " cards");
    if (!group.shared.isEmpty()) {
        QString shared = L("ortak: ", "shared: ") + joinFirst(group.shared, 2);
        // Three shared values a, b and c read "shared: a, b…"; two are listed in full without the
        // mark.
        if (group.shared.size() >= 3)
            shared += QStringLiteral("…");
        parts << shared;
    }
    return parts.join(QStringLiteral(" · "));
}

QString DuplicatesScreen::cardLine(const DupCard& card)
{
    const QString name = card.displayName();
    QStringList parts{name};
    QString numbers = joinFirst(card.numbers, 2);
    // Five numbers show as the first two followed by " +3".
    if (card.numbers.size() >= 3)
        numbers += QStringLiteral(" +") + QString::number(card.numbers.size() - 2);
    // A card shown under its only number would otherwise have that number twice on the line.
    if (!numbers.isEmpty() && numbers != name)
        parts << numbers;
    // An address stands in only when the card has no number at all, and not when it already serves
    // as the name.
    if (card.numbers.isEmpty() && !card.emails.isEmpty() && card.emails.first() != name)
        parts << card.emails.first();
    if (!card.account.isEmpty())
        parts << card.account;
    return QStringLiteral("• ") + parts.join(QStringLiteral(" — "));
}

// target_ doubles as the guard: while it is set, a second request does nothing, so one sheet is
// open at a time. Requests during a load are dropped too, not kept for later.
void DuplicatesScreen::merge(const DuplicateGroup& group)
{
    if (target_ || model_.loading())
        return;
    // Set before the sheet is asked for. If the service called back at once, setting it afterwards
    // would leave it filled and block every later merge. It is a copy, so it outlasts changes to
    // the rows.
    target_ = group;
    // The sheet's closing may be reported after the screen is gone; the guarded pointer then turns
    // the callback into nothing.
    QPointer<DuplicatesScreen> self(this);
    services_.mergeSheet(model_, group, this, [self] {
        if (self)
            self->target_.reset();
    });
}

void DuplicatesScreen::updateHeader()
{
    const bool ready = model_.dupState().kind == Model::DupState::Kind::ready;
    // A count is shown only for a finished scan; in any other state the subtitle is emptied so
    // that an old number doesn't linger.
    subtitle_->setText(ready ? subtitle(model_.dupGroups().size()) : QString());
    const qsizetype hidden = model_.dupIgnored().size();
    Focus::setVisible(bringBack_, hidden > 0);
    Ui::setButtonText(bringBack_,
                      L(QStringLiteral("Gizlenenleri geri getir (") + Lang::num(hidden) + QStringLiteral(")"),
                        QStringLiteral("Bring back hidden (") + Lang::num(hidden) + QStringLiteral(")")));
    // Scanning again stays possible after a failure or missing access; only a running scan
    // disables it.
    Focus::setEnabled(scanAgain_, model_.dupState().kind != Model::DupState::Kind::scanning);
}

void DuplicatesScreen::updateContent()
{
    // Done in every state, even when a panel covers the list, so the rows are current by the time
    // the page is shown.
    rows_->follow();
    const Model::DupState& state = model_.dupState();
    // A finished scan without groups counts as not listed and gets the "No duplicates found" panel
    // below.
    const bool listed = state.kind == Model::DupState::Kind::ready && !model_.dupGroups().isEmpty();
    listPage_->setVisible(listed);
    if (listed) {
        if (panel_) {
            // panel_ is cleared together with panelState_; a leftover state would make the next
            // call believe its panel is still there.
            Ui::discard(contentLayout_, std::exchange(panel_, nullptr));
            panelState_.reset();
        }
        return;
    }
    // Keeping the panel for an equal state avoids rebuilding it, and losing focus on its button,
    // with each signal. The access reason comes from the service, not from the state, so it is
    // read again here. accessText_ becomes null once its panel is deleted, which skips this for
    // the other panels.
    if (panel_ && panelState_ == state) {
        // The same panel; only the reason the store gives may have changed.
        if (accessText_)
            accessText_->setText(accessText(state.denied));
        return;
    }
    QWidget* next = nullptr;
    switch (state.kind) {
    case Model::DupState::Kind::needsAccess: next = accessPanel(state.denied); break;
    case Model::DupState::Kind::failed:
        next = statePanel(Symbol::exclamationmarkTriangle, NamedColor::orange,
                          L("Rehber taranamadı", "Couldn't scan Contacts"), state.failure);
        break;
    // Idle shares the scanning panel, since showing the screen in that state queues the first
    // scan.
    case Model::DupState::Kind::idle:
    case Model::DupState::Kind::scanning: next = progressPanel(); break;
    case Model::DupState::Kind::ready:
        next = statePanel(Symbol::checkmarkCircle, NamedColor::green, L("Çift kayıt bulunamadı", "No duplicates found"),
                          L("Rehberinde aynı adı ya da aynı numarayı paylaşan kart yok.",
                            "No cards in your Contacts share a name or a number."));
        break;
    }
    Ui::replace(contentLayout_, panel_, next, 1);
    // A copy of the state this panel was built from, for the next call to compare with the
    // model's.
    panelState_ = state;
}

QWidget* DuplicatesScreen::statePanel(Symbol symbol, NamedColor tone, const QString& title, const QString& text)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("state"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(10);
    // With the stretch of 2 at the end, spare height is split one to two: of 300 spare pixels, 100
    // go above and 200 below, so the content sits a little above the middle.
    v->addStretch(1);
    v->addWidget(Ui::symbol(symbol, 44, tone), 0, Qt::AlignHCenter);
    QLabel* heading = Ui::label(title, TextStyle::title3);
    heading->setObjectName(QStringLiteral("stateTitle"));
    heading->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
    heading->setAlignment(Qt::AlignHCenter);
    v->addWidget(heading);
    auto* description = new CentredText(text, TextStyle::callout, NamedColor::secondary, 520);
    description->setObjectName(QStringLiteral("stateText"));
    v->addWidget(description, 0, Qt::AlignHCenter);
    v->addStretch(2);
    return panel;
}

QWidget* DuplicatesScreen::progressPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("scanning"));
    auto* v = new QVBoxLayout(panel);
    v->addStretch(1);
    v->addWidget(new Spinner(24, panel), 0, Qt::AlignHCenter);
    v->addSpacing(8);
    v->addWidget(Ui::label(L("Rehber taranıyor…", "Scanning Contacts…"), TextStyle::body, NamedColor::secondary), 0,
                 Qt::AlignHCenter);
    v->addStretch(2);
    return panel;
}

QWidget* DuplicatesScreen::accessPanel(bool denied)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("access"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(12);
    v->addStretch(1);
    v->addWidget(Ui::symbol(Symbol::personCropCircleBadgeQuestionmark, 40, NamedColor::tertiary), 0, Qt::AlignHCenter);
    auto* label = new CentredText(accessText(denied), TextStyle::body, std::nullopt, 460);
    // Kept so that updateContent can change the text without making the panel anew.
    accessText_ = label;
    label->setObjectName(QStringLiteral("accessText"));
    v->addWidget(label, 0, Qt::AlignHCenter);
    QPushButton* again = Ui::button(L("Tekrar dene", "Try again"));
    again->setObjectName(QStringLiteral("tryAgain"));
    // When access is denied, the text asks for the permissions to be corrected first, so trying
    // again isn't put forward as the main step.
    if (!denied)
        Ui::makeProminent(again);
    // The scan is started whatever requestAccess returns; the state the model then reports decides
    // which panel or list follows.
    connect(again, &QPushButton::clicked, &model_, [this] {
        services_.requestAccess();
        model_.scanDuplicates();
    });
    v->addWidget(again, 0, Qt::AlignHCenter);
    v->addStretch(2);
    return panel;
}

// Denied means that the files can't be both read and written, otherwise that no database was
// found. The service's own reason follows after a blank line, or is left out when empty.
QString DuplicatesScreen::accessText(bool denied) const
{
    // There is no prompt: the contact store's files decide. The panel says which one and why.
    const QString why = services_.access().description;
    const QString text =
        denied ? L("Korvalo rehber dosyalarını okuyup yazamıyor; çift kayıtları bulmak ve birleştirmek için ikisi de "
                   "gerekir. Dosyanın izinlerini düzeltip tekrar dene.",
                   "Korvalo can't read and write the Contacts files; finding and merging duplicates needs both. Fix "
                   "the file's permissions, then try again.")
               : L("Çift kayıtları bulmak için Korvalo bu bilgisayardaki rehber veritabanını okur; hiçbir veri dışarı "
                   "gönderilmez. Veritabanı bulunamadı.",
                   "To find duplicates, Korvalo reads the Contacts database on this computer; no data is sent "
                   "anywhere. The database wasn't found.");
    return why.isEmpty() ? text : text + QStringLiteral("\n\n") + why;
}

QWidget* DuplicatesScreen::groupList()
{
    // The order matters: the delegate takes the rows, and the list takes both.
    rows_ = new DuplicateRows(model_, this);
    delegate_ = new DuplicateRowDelegate(model_, *rows_, this);
    list_ = new DuplicateList(model_, *rows_, *delegate_);
    list_->setObjectName(QStringLiteral("groups"));
    list_->setFrameShape(QFrame::NoFrame);
    // Nothing is ever selected; the keyboard works with the current row and the focused part
    // within it.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows grow with their number of cards, so scrolling by whole rows would jump by uneven
    // amounts.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets mouse moves arrive with no button held, which a view doesn't get by default.
    list_->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);
    // The row number is turned into its group at the moment of the click, as it holds only until
    // the rows next change.
    connect(delegate_, &DuplicateRowDelegate::mergeClicked, this, [this](int row) { merge(rows_->group(row)); });
    connect(delegate_, &DuplicateRowDelegate::hideClicked, &model_, [this](int row) {
        actionNote_->arm();
        // The row isn't removed here; it goes when the model announces its new groups and
        // updateContent follows them.
        model_.setDuplicateIgnored(rows_->group(row).id, true);
    });
    // The page carries the margins around the list and is what updateContent shows or hides.
    listPage_ = new QWidget;
    listPage_->setObjectName(QStringLiteral("groupList"));
    auto* v = new QVBoxLayout(listPage_);
    v->setContentsMargins(14, 12, 14, 12);
    v->addWidget(list_);
    return listPage_;
}
