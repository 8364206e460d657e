#include "screens/duplicatesscreen.h"

#include "widgets/card.h"
#include "state/model.h"
#include "state/pane.h"
#include "widgets/sheet.h"
#include "widgets/spinner.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"
#include "widgets/ui.h"
#include "core/lang.h"
#include "screens/mergesheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using Theme::TextStyle;

namespace {

// A one-line text that is cut with "…" when the row is narrower than it, instead of widening the
// row; the whole text is its tooltip then.
class OneLine : public QLabel {
  public:
    OneLine(const QString& content, TextStyle style, std::optional<NamedColor> tone = std::nullopt)
    {
        setText(content);
        setFont(Theme::font(style));
        if (tone)
            Theme::setTone(this, *tone);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumHeight(fontMetrics().height());
    }

    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setToolTip(fontMetrics().horizontalAdvance(text()) > width() ? text() : QString());
    }
};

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
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        if (tone)
            Theme::setTone(this, *tone);
        setAlignment(Qt::AlignHCenter);
        setFixedWidth(width);
        Ui::makeSelectable(this);
    }

    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
};

// A row of the group list; every other one lies on the faint fill.
class GroupRow : public QWidget {
  public:
    GroupRow(bool alternate, QWidget* parent) : QWidget(parent), alternate_(alternate) {}

  protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!alternate_)
            return;
        QPainter p(this);
        p.fillRect(rect(), Colors::tinted(NamedColor::quaternaryFill, 0.5, this));
    }

  private:
    bool alternate_;
};

QString joinFirst(const QStringList& values, qsizetype n)
{
    return values.mid(0, n).join(QStringLiteral(", "));
}

} // namespace

DuplicatesScreen::Hooks DuplicatesScreen::Hooks::real()
{
    Hooks h;
    h.access = [] { return ContactCleaner::access(); };
    h.requestAccess = [] { return ContactCleaner::requestAccess(); };
    h.mergeSheet = [](Model& model, const DuplicateGroup& group, QWidget* parent, std::function<void()> closed) {
        auto* sheet = new MergeSheet(model, group, MergeSheet::Services::real(), parent);
        QObject::connect(sheet, &QObject::destroyed, [closed = std::move(closed)] { closed(); });
        Sheet::present(sheet);
    };
    return h;
}

DuplicatesScreen::DuplicatesScreen(Model& model, Hooks hooks, QWidget* parent)
    : QWidget(parent), model_(model), hooks_(std::move(hooks))
{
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
    hint->setMaximumHeight(QFontMetrics(hint->font()).lineSpacing() * 3 + 2);
    row->addWidget(hint, 1, Qt::AlignVCenter);
    bringBack_ = Ui::button(QString());
    bringBack_->setObjectName(QStringLiteral("bringBack"));
    bringBack_->setToolTip(L("\"Çift değil\" diyerek gizlediğin grupları yeniden listeler",
                             "Lists the groups you hid as \"not duplicates\" again"));
    connect(bringBack_, &QPushButton::clicked, &model_, [this] { model_.resetIgnoredDuplicates(); });
    scanAgain_ = Ui::button(Symbols::icon(Symbol::arrowClockwise, Colors::of(NamedColor::accent, this), 16),
                            L("Yeniden tara", "Scan again"));
    scanAgain_->setObjectName(QStringLiteral("scanAgain"));
    connect(scanAgain_, &QPushButton::clicked, &model_, [this] { model_.scanDuplicates(); });
    row->addWidget(bringBack_, 0, Qt::AlignVCenter);
    row->addWidget(scanAgain_, 0, Qt::AlignVCenter);
    v->addLayout(row);
    column->addWidget(header.widget);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    Theme::setTone(divider, NamedColor::quaternaryFill);
    column->addWidget(divider);

    contentLayout_ = new QVBoxLayout;
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(contentLayout_, 1);

    connect(&model_, &Model::dupStateChanged, this, [this] {
        updateHeader();
        rebuildContent();
    });
    connect(&model_, &Model::dupGroupsChanged, this, [this] {
        updateHeader();
        rebuildContent();
    });
    connect(&model_, &Model::dupIgnoredChanged, this, &DuplicatesScreen::updateHeader);
    // The protected marks follow the last load.
    connect(&model_, &Model::resultChanged, this, &DuplicatesScreen::rebuildContent);
    connect(&model_, &Model::loadingChanged, this, &DuplicatesScreen::updateMergeButtons);
    updateHeader();
    rebuildContent();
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
                if (model_.dupState().kind == Model::DupState::Kind::idle)
                    model_.scanDuplicates();
            },
            Qt::QueuedConnection);
}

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
    if (card.numbers.size() >= 3)
        numbers += QStringLiteral(" +") + QString::number(card.numbers.size() - 2);
    if (!numbers.isEmpty() && numbers != name)
        parts << numbers;
    if (card.numbers.isEmpty() && !card.emails.isEmpty() && card.emails.first() != name)
        parts << card.emails.first();
    if (!card.account.isEmpty())
        parts << card.account;
    return QStringLiteral("• ") + parts.join(QStringLiteral(" — "));
}

void DuplicatesScreen::merge(const DuplicateGroup& group)
{
    if (target_ || model_.loading())
        return;
    target_ = group;
    QPointer<DuplicatesScreen> self(this);
    hooks_.mergeSheet(model_, group, this, [self] {
        if (self)
            self->target_.reset();
    });
}

bool DuplicatesScreen::isProtected(const DuplicateGroup& group) const
{
    return group.keys().intersects(model_.result().protectedKeys);
}

void DuplicatesScreen::updateHeader()
{
    const bool ready = model_.dupState().kind == Model::DupState::Kind::ready;
    subtitle_->setText(ready ? subtitle(model_.dupGroups().size()) : QString());
    const qsizetype hidden = model_.dupIgnored().size();
    bringBack_->setVisible(hidden > 0);
    Ui::setButtonText(bringBack_,
                      L(QStringLiteral("Gizlenenleri geri getir (") + Lang::num(hidden) + QStringLiteral(")"),
                        QStringLiteral("Bring back hidden (") + Lang::num(hidden) + QStringLiteral(")")));
    scanAgain_->setEnabled(model_.dupState().kind != Model::DupState::Kind::scanning);
}

void DuplicatesScreen::updateMergeButtons()
{
    for (const QPointer<QPushButton>& b : mergeButtons_)
        if (b)
            b->setEnabled(!model_.loading());
}

void DuplicatesScreen::rebuildContent()
{
    // A list rebuilt in place (a group hidden, a load finished) keeps its place.
    int scrolled = 0;
    if (content_) {
        if (auto* list = content_->findChild<QScrollArea*>(QStringLiteral("groups")))
            scrolled = list->verticalScrollBar()->value();
        content_->hide();
        content_->deleteLater();
    }
    mergeButtons_.clear();
    const Model::DupState& state = model_.dupState();
    switch (state.kind) {
    case Model::DupState::Kind::needsAccess: content_ = accessPanel(state.denied); break;
    case Model::DupState::Kind::failed:
        content_ = statePanel(Symbol::exclamationmarkTriangle, NamedColor::orange,
                              L("Rehber taranamadı", "Couldn't scan Contacts"), state.failure);
        break;
    case Model::DupState::Kind::idle:
    case Model::DupState::Kind::scanning: content_ = progressPanel(); break;
    case Model::DupState::Kind::ready:
        if (model_.dupGroups().isEmpty())
            content_ = statePanel(Symbol::checkmarkCircle, NamedColor::green,
                                  L("Çift kayıt bulunamadı", "No duplicates found"),
                                  L("Rehberinde aynı adı ya da aynı numarayı paylaşan kart yok.",
                                    "No cards in your Contacts share a name or a number."));
        else
            content_ = groupList();
        break;
    }
    contentLayout_->addWidget(content_);
    content_->show();
    if (scrolled)
        if (auto* list = content_->findChild<QScrollArea*>(QStringLiteral("groups"))) {
            list->widget()->adjustSize();
            list->verticalScrollBar()->setValue(scrolled);
        }
}

QWidget* DuplicatesScreen::statePanel(Symbol symbol, NamedColor tone, const QString& title, const QString& text)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("state"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(10);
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
    v->addWidget(Ui::symbol(Symbol::personCropCircleBadgeQuestionmark, 40, NamedColor::tertiary), 0,
                 Qt::AlignHCenter);
    // There is no prompt: the contact store's files decide. The panel says which one and why.
    const QString why = hooks_.access().description;
    const QString text =
        denied ? L("Korvalo rehber dosyalarını okuyup yazamıyor; çift kayıtları bulmak ve birleştirmek için ikisi de "
                   "gerekir. Dosyanın izinlerini düzeltip tekrar dene.",
                   "Korvalo can't read and write the Contacts files; finding and merging duplicates needs both. Fix "
                   "the file's permissions, then try again.")
               : L("Çift kayıtları bulmak için Korvalo bu bilgisayardaki rehber veritabanını okur; hiçbir veri dışarı "
                   "gönderilmez. Veritabanı bulunamadı.",
                   "To find duplicates, Korvalo reads the Contacts database on this computer; no data is sent "
                   "anywhere. The database wasn't found.");
    auto* label =
        new CentredText(why.isEmpty() ? text : text + QStringLiteral("\n\n") + why, TextStyle::body, std::nullopt, 460);
    label->setObjectName(QStringLiteral("accessText"));
    v->addWidget(label, 0, Qt::AlignHCenter);
    QPushButton* again = Ui::button(L("Tekrar dene", "Try again"));
    again->setObjectName(QStringLiteral("tryAgain"));
    if (!denied)
        Ui::makeProminent(again);
    connect(again, &QPushButton::clicked, &model_, [this] {
        hooks_.requestAccess();
        model_.scanDuplicates();
    });
    v->addWidget(again, 0, Qt::AlignHCenter);
    v->addStretch(2);
    return panel;
}

QWidget* DuplicatesScreen::groupList()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("groups"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* outer = new QVBoxLayout(inner);
    outer->setContentsMargins(14, 12, 14, 12);
    auto* box = new Card(inner, 10);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 6, 0, 6);
    rows->setSpacing(0);
    const QList<DuplicateGroup>& groups = model_.dupGroups();
    for (qsizetype i = 0; i < groups.size(); ++i)
        rows->addWidget(groupRow(groups[i], i % 2 == 1, box));
    outer->addWidget(box);
    outer->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

QWidget* DuplicatesScreen::groupRow(const DuplicateGroup& group, bool alternate, QWidget* parent)
{
    auto* row = new GroupRow(alternate, parent);
    row->setObjectName(QStringLiteral("group:") + group.id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 5, 12, 5);
    h->setSpacing(12);

    const bool sameName = group.reason == DuplicateGroup::Reason::sameName;
    QLabel* reason = Ui::symbol(sameName ? Symbol::person2Fill : Symbol::phoneBadgeCheckmark,
                                QFontMetrics(Theme::font(TextStyle::title3)).height(),
                                sameName ? NamedColor::blue : NamedColor::orange, row);
    reason->setFixedWidth(28);
    reason->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    reason->setContentsMargins(0, 2, 0, 0);
    h->addWidget(reason, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto* title = new OneLine(group.title(), TextStyle::body);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Theme::font(TextStyle::body, QFont::Medium));
    titleLine->addWidget(title, 1);
    if (isProtected(group)) {
        QLabel* lock = Ui::symbol(Symbol::lockShieldFill, 15, NamedColor::green, row);
        lock->setObjectName(QStringLiteral("protected"));
        lock->setToolTip(L("Bu grupta korunan bir numara var", "This group has a protected number"));
        titleLine->addWidget(lock);
    }
    titleLine->addStretch(0);
    lines->addLayout(titleLine);
    auto* captionLine = new OneLine(caption(group), TextStyle::caption, NamedColor::secondary);
    captionLine->setObjectName(QStringLiteral("caption"));
    lines->addWidget(captionLine);
    for (const DupCard& card : group.cards) {
        auto* line = new OneLine(cardLine(card), TextStyle::caption, NamedColor::secondary);
        line->setObjectName(QStringLiteral("card:") + card.id);
        lines->addWidget(line);
    }
    h->addLayout(lines, 1);
    h->addSpacing(8);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    QPushButton* mergeButton =
        Ui::button(Symbols::icon(Symbol::arrowTriangleMerge, Colors::of(NamedColor::accent, this), 16),
                   L("Birleştir…", "Merge…"));
    mergeButton->setObjectName(QStringLiteral("merge"));
    mergeButton->setEnabled(!model_.loading());
    connect(mergeButton, &QPushButton::clicked, this, [this, group] { merge(group); });
    mergeButtons_.append(mergeButton);
    auto* hideButton = new QPushButton(L("Çift değil, gizle", "Not duplicates, hide"));
    hideButton->setObjectName(QStringLiteral("hide"));
    hideButton->setFont(Theme::font(TextStyle::caption));
    Ui::makeLink(hideButton);
    hideButton->setToolTip(L("Bu kartlar ayrı kişilerse grubu listeden kaldırır; rehberde hiçbir şey değişmez",
                             "Removes the group from this list if the cards are different people; nothing changes in "
                             "Contacts"));
    connect(hideButton, &QPushButton::clicked, &model_,
            [this, id = group.id] { model_.setDuplicateIgnored(id, true); });
    buttons->addWidget(mergeButton, 0, Qt::AlignRight);
    buttons->addWidget(hideButton, 0, Qt::AlignRight);
    buttons->addStretch(1);
    h->addLayout(buttons);
    return row;
}
