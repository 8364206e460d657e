/*
 * Builds the column that lists the panes, and keeps its counts and reminders current. The
 * constructor stores each row's pane, symbol and count in the list item; refresh() rewrites the
 * counts from the model, and the delegate reads them back when it paints. Model signals lead to
 * refresh(). A user's choice goes the other way: a selection change reaches chosen(), which emits
 * paneChosen(), while select() holds that signal back. The banners' click handlers therefore call
 * select() and then emit paneChosen() themselves.
 */
#include "window/sidebar.h"

#include "contacts/contactbackup.h"
#include "core/dates.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "state/model.h"
#include "widgets/spinner.h"
#include "widgets/symbols.h"
#include "widgets/ui.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

using Theme::TextStyle;

namespace {

// Whether this role is present, not its value, tells a pane row from a header, so a pane whose
// value is 0 still counts as a pane.
constexpr int paneRole = Qt::UserRole + 1;  // the row's pane (absent on headers)
constexpr int badgeRole = Qt::UserRole + 2; // the row's count
constexpr int iconRole = Qt::UserRole + 3;  // the row's symbol

// Paints the rows: section headers in small secondary text, pane rows with their symbol, title
// and count badge; the selected row on the accent colour.
class RowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The first header is 24 high and later ones 32: header text sits at the bottom of its row, so
    // the extra 8 become a gap between sections.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool header = !index.data(paneRole).isValid();
        return {option.rect.width(), header ? (index.row() == 0 ? 24 : 32) : 28};
    }

    // Draws the whole row without the base class. The order matters: selection box, focus ring,
    // symbol, badge, then the title in the width that is left.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* w = option.widget;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        if (!index.data(paneRole).isValid()) {
            p->setPen(Colors::of(NamedColor::secondary, w));
            p->setFont(Theme::font(TextStyle::caption, QFont::DemiBold));
            p->drawText(r.adjusted(4, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
            // The early return needs its own restore() to match the save() above, or the header's
            // pen and font would leak into the next row.
            p->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const QRectF box = QRectF(r).adjusted(0, 1, 0, -1);
        if (selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(option.palette.color(QPalette::Highlight));
            p->drawRoundedRect(box, 6, 6);
        }
        const QColor text =
            selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text);
        // Where the arrow keys stand: a ring in the accent colour, inside the selection's colour
        // on the selected row, so that it shows in either appearance.
        if (option.state & QStyle::State_HasFocus) {
            // The pen is 2 wide and centred on a path 2 inside the box, so the ring covers the
            // strip from 1 to 3 inside the edge and stays within the selection's colour.
            p->setPen(QPen(selected ? text : Colors::of(NamedColor::accent, w), 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(box.adjusted(2, 2, -2, -2), 4, 4);
        }
        // A fixed cell of 20 keeps the titles in line whatever the width of each glyph.
        const QRect icon(r.left() + 6, r.top(), 20, r.height());
        p->setPen(selected ? text : Colors::of(NamedColor::accent, w));
        p->setFont(Symbols::font(17));
        p->drawText(icon, Qt::AlignCenter, Symbols::glyph(Symbol(index.data(iconRole).toInt())));

        // The right limit for the title; a badge moves it left.
        int right = r.right() - 6;
        const int count = index.data(badgeRole).toInt();
        if (count > 0) {
            const QFont f = Theme::font(TextStyle::caption, QFont::DemiBold);
            const QString n = Lang::num(count);
            // Padding of 12 around the number, but at least 20: a number 7 wide gets 20, one 20
            // wide gets 32. With height 18 and radius 9 the ends are half circles.
            const int width = std::max(20, QFontMetrics(f).horizontalAdvance(n) + 12);
            const QRectF badge(right - width, r.center().y() - 9, width, 18);
            p->setPen(Qt::NoPen);
            p->setBrush(selected ? QColor(255, 255, 255, 60) : Colors::tinted(NamedColor::gray, 0.22, w));
            p->drawRoundedRect(badge, 9, 9);
            p->setPen(selected ? text : Colors::of(NamedColor::secondary, w));
            p->setFont(f);
            p->drawText(badge, Qt::AlignCenter, n);
            right = int(badge.left()) - 6;
        }
        p->setPen(text);
        p->setFont(Theme::font(TextStyle::body));
        // In a row 200 wide starting at 0, the symbol ends at 33 and the title starts at 41.
        // Without a badge the limit is 185 and the title gets 144; a badge 20 wide moves the limit
        // to 159 and leaves 118.
        const QRect title(icon.right() + 8, r.top(), right - icon.right() - 8, r.height());
        p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(index.data().toString(), Qt::ElideRight, title.width()));
        p->restore();
    }
};

// A reminder banner: the symbol in its tint, the message in caption size wrapping as needed, on
// the tint at 12 % in a rounded rectangle. The whole banner is the button.
class Banner : public QAbstractButton {
  public:
    // Hands its label back through `text`, so that the caller can set the message later; the label
    // itself belongs to the banner through the layout.
    Banner(Symbol symbol, NamedColor tint, QLabel*& text) : tint_(tint)
    {
        setCursor(Qt::PointingHandCursor);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(8, 8, 8, 8);
        h->setSpacing(8);
        h->addWidget(Ui::symbol(symbol, 15, tint), 0, Qt::AlignTop);
        text = Ui::label(QString(), TextStyle::caption, std::nullopt, true);
        // Mouse events over the text go to the banner beneath it, which is the button.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(text, 1, Qt::AlignTop);
        // A QAbstractButton starts with a fixed size policy; this lets the banner take the
        // column's width.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    // Wrapped text grows taller as the column narrows, so the height comes from the layout,
    // margins included.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

  protected:
    // Paints the background alone; the symbol and the message are child widgets drawn on top of
    // it. The tint deepens to 20 % while the button is pressed.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::tinted(tint_, isDown() ? 0.2 : 0.12, this));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

  private:
    NamedColor tint_;
};

// The list of panes: Home, Page Up and Page Down that would stop on a section header go to the
// pane under it (the arrow keys pass over headers already; every header has a pane under it).
class PaneList : public QListWidget {
  protected:
    // Headers carry no item flags, so a target that is not enabled is a header. Home lands on row
    // 0 and is moved to row 1.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex to = QListWidget::moveCursor(action, modifiers);
        if (to.isValid() && !(model()->flags(to) & Qt::ItemIsEnabled))
            return model()->index(to.row() + 1, 0);
        return to;
    }
};

struct Section {
    QString title;
    QList<Pane> panes;
};

} // namespace

Sidebar::Sidebar(Model& model, QWidget* parent) : QWidget(parent), model_(model)
{
    list_ = new PaneList;
    list_->setFrameShape(QFrame::NoFrame);
    // setItemDelegate() does not take ownership, so the delegate gets the list as its parent.
    list_->setItemDelegate(new RowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Headers and pane rows differ in height, so the view must ask the delegate for each row.
    list_->setUniformItemSizes(false);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);

    // The order here is the order of the rows: 4 headers and 15 panes make 19 rows, with headers
    // at 0, 5, 12 and 14. A pane left out has no row, so select() would mark nothing for it and
    // badge() would return 0.
    const Section sections[] = {
        {L("Kişiler", "Contacts"), {Pane::all, Pane::recent, Pane::frequent, Pane::added}},
        {L("Temizlik", "Cleanup"),
         {Pane::candidates, Pane::never, Pane::silent, Pane::duplicates, Pane::cleanup, Pane::protectedPane}},
        {L("Diğer", "Other"), {Pane::unknown}},
        {L("Kurulum", "Setup"), {Pane::sources, Pane::backups, Pane::settings, Pane::about}},
    };
    for (const Section& section : sections) {
        auto* header = new QListWidgetItem(section.title, list_);
        // Neither a click nor an arrow key stops on a header: it is no pane.
        header->setFlags(Qt::NoItemFlags);
        for (Pane pane : section.panes) {
            auto* item = new QListWidgetItem(pane.title(), list_);
            item->setData(paneRole, int(pane.value));
            item->setData(iconRole, int(pane.icon()));
            item->setData(badgeRole, 0);
        }
    }
    connect(list_, &QListWidget::itemSelectionChanged, this, &Sidebar::chosen);

    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    backupBanner_ = new Banner(Symbol::clockBadgeExclamationmarkFill, NamedColor::orange, backupText_);
    backupBanner_->setToolTip(L("Rehber yedeği ekranını aç", "Open the Contacts backup screen"));
    // select() emits nothing, so the choice is announced here, once the row is already marked.
    connect(backupBanner_, &QAbstractButton::clicked, this, [this] {
        select(Pane::backups);
        Q_EMIT paneChosen(Pane::backups);
    });
    QLabel* updateText = nullptr;
    updateBanner_ = new Banner(Symbol::arrowDownCircleFill, NamedColor::blue, updateText);
    updateText->setText(L("Yeni sürüm çıkmış olabilir. İndirme sayfasına bak.",
                          "A new version may be out. Look at the download page."));
    // A banner is a button without a text of its own: its message is its name.
    updateBanner_->setAccessibleName(updateText->text());
    connect(updateBanner_, &QAbstractButton::clicked, this, [this] {
        // Set before the pane is announced, so that whoever handles paneChosen() finds the updates
        // tab already chosen.
        model_.setSettingsTab(SettingsTab::updates);
        select(Pane::settings);
        Q_EMIT paneChosen(Pane::settings);
    });
    column->addWidget(backupBanner_);
    column->addWidget(updateBanner_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addWidget(Ui::symbol(Symbol::lockFill, 12, NamedColor::secondary));
    footer->addWidget(Ui::label(L("Veriler yalnızca bu bilgisayarda", "Data stays on this computer"),
                                TextStyle::caption, NamedColor::secondary));
    footer->addStretch(1);
    spinner_ = new Spinner(14);
    footer->addWidget(spinner_);
    column->addLayout(footer);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 8, 0, 0);
    v->setSpacing(0);
    v->addWidget(list_, 1);
    v->addWidget(panel);

    for (auto signal :
         {&Model::resultChanged, &Model::loadingChanged, &Model::backupFilesChanged, &Model::dupGroupsChanged})
        connect(&model_, signal, this, &Sidebar::refresh);
    // The settings the counts, the backup reminder and the update reminder are worked out from.
    connect(&model_, &Model::preferencesChanged, this, [this](const QString& key) {
        // Other preferences cause no refresh; a new setting that refresh() depends on has to be
        // added to this list.
        if (QStringList{Prefs::candidateYears.key, Prefs::reminderDays.key, Prefs::updateReminderDays.key,
                        Prefs::updateCheckedAt.key}
                .contains(key))
            refresh();
    });
    // Time alone turns reminders due and moves people between panes.
    connect(&model_, &Model::ticked, this, &Sidebar::refresh);
    // Has to come last: it uses the rows, both banners, the backup text and the spinner.
    refresh();
}

// No value means there is no backup at all; 0 is a day count like any other and takes the second
// message.
QString Sidebar::backupMessage(std::optional<qint64> days)
{
    if (!days)
        return L("Rehberinin yedeği yok. Şimdi al.", "You have no Contacts backup. Make one now.");
    return L(QStringLiteral("Son rehber yedeğin ") + QString::number(*days) + QStringLiteral(" gün önce. Yenisini al."),
             QStringLiteral("Your last Contacts backup was ") +
                 enCount(*days, QStringLiteral("day"), QStringLiteral("days")) +
                 QStringLiteral(" ago. Make a new one."));
}

// Works everything out afresh, so it can run at any time after construction and in response to any
// signal. It leaves the selection alone, so it causes no paneChosen().
void Sidebar::refresh()
{
    const int days = Prefs::read(Prefs::reminderDays);
    const bool backupDue = model_.backupDue(days);
    const bool updateDue = model_.updateReminderDue();
    const LoadResult& result = model_.result();
    // Adds the sources in a warning or denied state to the backups still pending: one warning, one
    // denied and two pending give 4.
    const auto sourcesCount =
        std::count_if(result.sources.begin(), result.sources.end(),
                      [](const SourceStatus& s) {
                          return s.state == SourceStatus::State::warning || s.state == SourceStatus::State::denied;
                      }) +
        std::count_if(result.backups.begin(), result.backups.end(),
                      [](const BackupStatus& b) { return b.state == BackupStatus::State::pending; });

    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const QVariant raw = item->data(paneRole);
        if (!raw.isValid())
            continue;
        const Pane pane(static_cast<Pane::Value>(raw.toInt()));
        int count = 0;
        // Backups and settings show 1 as a mark that a reminder is due, not as a number of items.
        // Panes not named here take their count from the model.
        switch (pane) {
        case Pane::duplicates: count = int(model_.dupGroups().size()); break;
        case Pane::sources: count = int(sourcesCount); break;
        case Pane::backups: count = backupDue ? 1 : 0; break;
        case Pane::settings: count = updateDue ? 1 : 0; break;
        case Pane::about: count = 0; break;
        default: count = int(model_.count(pane)); break;
        }
        if (item->data(badgeRole).toInt() != count)
            item->setData(badgeRole, count);
    }

    backupBanner_->setVisible(backupDue);
    if (backupDue) {
        const QList<BackupFile>& files = model_.backupFiles();
        // The first file is taken as the newest, so the message relies on the model listing
        // backups newest first. While no reminder is due the old text stays in the hidden label.
        backupText_->setText(backupMessage(
            files.isEmpty() ? std::nullopt
                            : std::optional<qint64>(ContactBackup::daysSince(files.first().date, model_.now()))));
        backupBanner_->setAccessibleName(backupText_->text());
    }
    updateBanner_->setVisible(updateDue);
    spinner_->setSpinning(model_.loading());
}

// The list signals selection changes while these calls run, so `selecting_` stays set throughout
// and chosen() drops them. An early return added here must reset it, or later user choices would
// be lost.
void Sidebar::select(std::optional<Pane> pane)
{
    selecting_ = true;
    // Clearing first means that no pane, or a pane without a row, ends with nothing selected.
    list_->clearSelection();
    if (pane) {
        for (int row = 0; row < list_->count(); ++row) {
            QListWidgetItem* item = list_->item(row);
            if (item->data(paneRole).isValid() && item->data(paneRole).toInt() == int(pane->value)) {
                item->setSelected(true);
                // Moves the keyboard position to the row, so that arrow keys go on from there;
                // NoUpdate keeps this from touching the selection just made.
                list_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
                list_->scrollToItem(item);
            }
        }
    }
    selecting_ = false;
}

std::optional<Pane> Sidebar::selected() const
{
    const QList<QListWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty() || !items.first()->data(paneRole).isValid())
        return std::nullopt;
    return Pane(static_cast<Pane::Value>(items.first()->data(paneRole).toInt()));
}

// Passes on an empty value when the selection was cleared, so receivers must handle having no
// pane.
void Sidebar::chosen()
{
    if (!selecting_)
        Q_EMIT paneChosen(selected());
}

// Reads the count stored in the row, which is the one from the last refresh().
int Sidebar::badge(Pane pane) const
{
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->data(paneRole).isValid() && list_->item(row)->data(paneRole).toInt() == int(pane.value))
            return list_->item(row)->data(badgeRole).toInt();
    return 0;
}

// isVisibleTo() asks whether the banner would show if the sidebar did, so the answer holds even
// while the window is not on screen. It takes a non-const pointer, hence the cast.
QAbstractButton* Sidebar::backupBanner() const
{
    return backupBanner_->isVisibleTo(const_cast<Sidebar*>(this)) ? backupBanner_ : nullptr;
}

QAbstractButton* Sidebar::updateBanner() const
{
    return updateBanner_->isVisibleTo(const_cast<Sidebar*>(this)) ? updateBanner_ : nullptr;
}

// Gives the last message set, even while the banner is hidden; empty until a backup reminder has
// first been due.
QString Sidebar::backupBannerText() const
{
    return backupText_->text();
}
