/*
 * Turns the listed ids, the selection and the published lists into button labels, and clicks on
 * those buttons into signals. refresh() reduces its input to one set and three flags, which it
 * keeps in fields and labels the buttons from; the click handlers read the same fields later, so a
 * signal asks for what its button said. A click changes nothing in the bar itself: the labels move
 * only with the next refresh(). The first refresh() also fixes the height, once the buttons have
 * their texts and icons.
 */
#include "screens/peoplebulkbar.h"

#include "core/lang.h"
#include "screens/personrowdelegate.h"
#include "widgets/symbols.h"
#include "widgets/theme.h"
#include "widgets/ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

using Theme::TextStyle;

namespace {

// The select-all toggle: a plain button that assistive technology hears as the check box it is,
// checked while everyone listed is selected. Its icon and text show that state, not a pressed
// look, and only the bar sets it: a click asks the screen, whose answer comes back in refresh().
class SelectAllToggle : public QPushButton {
  public:
    SelectAllToggle() { setCheckable(true); }

  protected:
    // Qt calls this on a click before it emits clicked. Left to the base class it would flip the
    // checked state, and the toggle would claim a selection that nobody has confirmed yet.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // Only this local copy of the option is changed, so isChecked() and what assistive
        // technology reads keep the real state while the style draws an unpressed button.
        option.state &= ~QStyle::State_On;
        option.state |= QStyle::State_Off;
        p.drawControl(QStyle::CE_PushButton, option);
    }
};

} // namespace

PeopleBulkBar::PeopleBulkBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bulkBar"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(14, 6, 14, 6);
    h->setSpacing(10);
    // The buttons are created without a parent; adding them to the layout below makes them
    // children of the bar, which then deletes them.
    selectAll_ = new SelectAllToggle;
    Ui::makePlain(selectAll_);
    // The rows' own check, at their size.
    selectAll_->setIconSize(QSize(PersonRowDelegate::checkSize, PersonRowDelegate::checkSize));
    // The handlers capture only `this` and look at the fields when the click comes, not when they
    // are connected. Until the first refresh() the sets are empty and the flags false.
    connect(selectAll_, &QPushButton::clicked, this,
            [this] { Q_EMIT selectAllClicked(allSelected_ ? QSet<QString>() : listed_); });
    count_ = Ui::label(QString(), TextStyle::callout, NamedColor::secondary);
    protect_ = new QPushButton;
    protect_->setMinimumHeight(30); // the height of the prominent cleanup button beside it
    connect(protect_, &QPushButton::clicked, this, [this] { Q_EMIT protectClicked(selected_, !allProtected_); });
    cleanup_ = new QPushButton;
    // Sends the selected people whole, protected ones included; the bar only says in the tooltip
    // that these won't be added.
    connect(cleanup_, &QPushButton::clicked, this, [this] { Q_EMIT cleanupClicked(selected_, !allMarked_); });
    clear_ = Ui::button(L("Seçimi kaldır", "Clear selection"));
    clear_->setMinimumHeight(30);
    connect(clear_, &QPushButton::clicked, this, &PeopleBulkBar::clearClicked);
    h->addWidget(selectAll_);
    h->addWidget(count_);
    h->addStretch(1);
    h->addWidget(protect_);
    h->addWidget(cleanup_);
    h->addWidget(clear_);
}

void PeopleBulkBar::refresh(const QSet<QString>& listed, const QSet<QString>& selection, const LoadResult& result,
                            Pane pane)
{
    listed_ = listed;
    // People the filters hide drop out here, so the buttons never act on someone the list doesn't
    // show. With a, b and c listed and b and x selected, `sel` is just b and the count reads "1 of
    // 3".
    selected_ = QSet<QString>(listed).intersect(selection);
    const QSet<QString>& sel = selected_;
    // `sel` is a subset of `listed`, so equal sizes mean equal sets. The test for an empty list is
    // needed because 0 == 0 would otherwise show "Deselect all" over a list of nobody.
    const bool allSelected = allSelected_ = !listed.isEmpty() && sel.size() == listed.size();
    // A set contains the empty set, so without the isEmpty() tests here and in the next line an
    // empty selection would count as fully marked and protected. One selected person missing from
    // the list is enough to make the flag false, and the button then offers to add.
    const bool allMarked = allMarked_ = !sel.isEmpty() && result.cleanup.contains(sel);
    const bool allProtected = allProtected_ = !sel.isEmpty() && result.protectedIDs.contains(sel);
    const QSet<QString> unprotected = QSet<QString>(sel).subtract(result.protectedIDs);

    selectAll_->setText(allSelected ? L("Seçimi kaldır", "Deselect all") : L("Tümünü seç", "Select all"));
    // setChecked() doesn't emit clicked, so bringing the toggle up to date can't send
    // selectAllClicked back to the screen.
    selectAll_->setChecked(allSelected);
    Symbols::setIcon(selectAll_, allSelected ? Symbol::checkmarkCircleFill : Symbol::circle,
                     allSelected ? NamedColor::accent : NamedColor::primary, PersonRowDelegate::checkSize);
    Theme::setTone(selectAll_, allSelected ? NamedColor::accent : NamedColor::primary, QPalette::ButtonText);
    selectAll_->setToolTip(
        L(QStringLiteral("Bu listedeki ") + Lang::num(listed.size()) + QStringLiteral(" kişinin tümünü seçer"),
          QStringLiteral("Selects everyone in this list (") + Lang::num(listed.size()) + QStringLiteral(")")));
    count_->setText(sel.isEmpty() ? L(Lang::num(listed.size()) + QStringLiteral(" kişi"),
                                      enCount(listed.size(), QStringLiteral("contact"), QStringLiteral("contacts")))
                                  : L(Lang::num(sel.size()) + QStringLiteral(" / ") + Lang::num(listed.size()) +
                                          QStringLiteral(" seçili"),
                                      Lang::num(sel.size()) + QStringLiteral(" of ") + Lang::num(listed.size()) +
                                          QStringLiteral(" selected")));

    protect_->setVisible(!sel.isEmpty() && pane != Pane::unknown);
    Symbols::setIcon(protect_, allProtected ? Symbol::lockOpen : Symbol::lockShield, NamedColor::primary);
    Ui::setButtonText(protect_, allProtected ? L("Korumayı kaldır", "Remove protection") : L("Koru", "Protect"));
    protect_->setToolTip(
        allProtected ? L("Seçilen kişileri korunanlardan çıkarır", "Takes the selected contacts off the protected list")
                     : L("Seçilen kişiler asla silinmez: temizlik önerilerinde görünmez ve temizlik "
                         "listesine eklenemez",
                         "The selected contacts are never deleted: they leave cleanup suggestions "
                         "and can't be added to the cleanup list"));

    // On the protected pane the button appears only to take people off the cleanup list, never to
    // add them.
    cleanup_->setVisible(!sel.isEmpty() && (pane != Pane::protectedPane || allMarked));
    cleanup_->setText(allMarked ? L("Temizlik listesinden çıkar", "Remove from cleanup list")
                                : L("Temizlik listesine ekle", "Add to cleanup list"));
    Symbols::setIcon(cleanup_, allMarked ? Symbol::arrowUturnBackward : Symbol::trash, NamedColor::white);
    Ui::makeProminent(cleanup_);
    Theme::setTone(cleanup_, allMarked ? NamedColor::gray : NamedColor::red, QPalette::Button);
    // Taking off is possible for any selection that is wholly marked; adding needs at least one
    // person who isn't protected.
    cleanup_->setEnabled(allMarked || !unprotected.isEmpty());
    // The protected people in the selection: with 5 selected and 2 of them unprotected, `k` is 3
    // and the tooltip names those 3, while the button stays enabled for the other 2.
    const qsizetype k = sel.size() - unprotected.size();
    cleanup_->setToolTip(!allMarked && k > 0
                             ? L(QStringLiteral("Seçimdeki ") + Lang::num(k) + QStringLiteral(" korunan kişi eklenmez"),
                                 enCount(k, QStringLiteral("protected contact"), QStringLiteral("protected contacts")) +
                                     QStringLiteral(" in the selection won't be added"))
                             : QString());
    // With everyone listed selected, the toggle already reads "Deselect all", so a second button
    // for it would be redundant.
    clear_->setVisible(!sel.isEmpty() && !allSelected);
    // exchange() returns the old value and leaves true behind, so the measuring runs in the first
    // refresh() alone. It stands last because size hints depend on the texts and icons set above.
    if (!std::exchange(heightFixed_, true))
        fixHeight();
}

void PeopleBulkBar::fixHeight()
{
    // One height with and without the selection's buttons: the list under the bar must not move
    // under the pointer at the first selection.
    int tallest = count_->sizeHint().height();
    // Hidden buttons are measured too, since a size hint doesn't depend on visibility. The minimum
    // height is asked for separately because sizeHint() doesn't take setMinimumHeight() into
    // account. With a tallest part of 30 and margins of 6 above and below, the bar becomes 42
    // high.
    for (QWidget* w : std::initializer_list<QWidget*>{selectAll_, protect_, cleanup_, clear_})
        tallest = std::max({tallest, w->sizeHint().height(), w->minimumHeight()});
    const QMargins m = layout()->contentsMargins();
    setFixedHeight(tallest + m.top() + m.bottom());
}

QAbstractButton* PeopleBulkBar::selectAllButton() const
{
    return selectAll_;
}

QAbstractButton* PeopleBulkBar::protectButton() const
{
    return protect_;
}

QAbstractButton* PeopleBulkBar::cleanupButton() const
{
    return cleanup_;
}

QAbstractButton* PeopleBulkBar::clearButton() const
{
    return clear_;
}
