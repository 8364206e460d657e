/*
 * Shows one settings tab at a time under a segmented picker, with the model holding which tab is
 * selected. A click in the picker only writes the model; the model's change signal then leads to
 * showTab, which builds the tab's page on first use and brings it to the front. Pages are kept for
 * later visits, except the security tab's, which is dropped as soon as it is left. The picker's
 * segments and the page and view arrays all share the order of allTabs.
 */
#include "screens/settingsscreen.h"

#include "core/lang.h"
#include "screens/generalsettings.h"
#include "screens/permissionsettings.h"
#include "screens/securitysettings.h"
#include "screens/updatesettings.h"
#include "state/model.h"
#include "widgets/screencolumn.h"
#include "widgets/segmented.h"
#include "widgets/settingscard.h"
#include "widgets/ui.h"

#include <QFrame>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

SettingsScreens SettingsScreens::standard(Builder backups, Services services)
{
    SettingsScreens s;
    // The options are captured by value because these builders run long after the services
    // parameter is gone.
    s.general = [general = services.general](Model& m) -> QWidget* { return new GeneralSettings(m, general); };
    s.security = [security = services.security](Model& m) -> QWidget* { return new SecuritySettings(m, security); };
    s.backups = std::move(backups);
    s.permissions = [permissions = services.permissions](Model&) -> QWidget* {
        return new PermissionSettings(permissions);
    };
    s.updates = [updates = services.updates](Model& m) -> QWidget* { return new UpdateSettings(m, updates); };
    // The cast relies on the permissions builder above: replacing that builder with one that makes
    // another widget type means replacing this callback too. It receives the view itself, not the
    // scrolling column around it.
    s.shownAgain = [](SettingsTab tab, QWidget* view) {
        if (tab == SettingsTab::permissions)
            static_cast<PermissionSettings*>(view)->reread();
    };
    return s;
}

// A tab's position here is its index everywhere else: permissions is segment 3 of the picker and
// slot 3 of pages_ and views_.
const QList<SettingsTab>& SettingsScreen::allTabs()
{
    static const QList<SettingsTab> tabs = {SettingsTab::general, SettingsTab::security, SettingsTab::backups,
                                            SettingsTab::permissions, SettingsTab::updates};
    return tabs;
}

QString SettingsScreen::title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return L("Genel", "General");
    case SettingsTab::security: return L("Güvenlik", "Security");
    case SettingsTab::backups: return L("Yedekler", "Backups");
    case SettingsTab::permissions: return L("İzinler", "Permissions");
    case SettingsTab::updates: return L("Güncelleme", "Updates");
    }
    return {};
}

// Untranslated, unlike title, so a value means the same tab in either language; tab() is the
// inverse.
QString SettingsScreen::rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("general");
    case SettingsTab::security: return QStringLiteral("security");
    case SettingsTab::backups: return QStringLiteral("backups");
    case SettingsTab::permissions: return QStringLiteral("permissions");
    case SettingsTab::updates: return QStringLiteral("updates");
    }
    return {};
}

// Compares exactly, case included: "updates" gives the last tab, while "Updates" or an empty
// string gives nullopt.
std::optional<SettingsTab> SettingsScreen::tab(const QString& raw)
{
    for (SettingsTab t : allTabs())
        if (rawValue(t) == raw)
            return t;
    return std::nullopt;
}

SettingsScreen::SettingsScreen(Model& model, SettingsScreens screens, QWidget* parent)
    : QWidget(parent), model_(model), screens_(std::move(screens))
{
    setWindowTitle(L("Ayarlar", "Settings"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The pane's title, and the selected tab's beside it.
    const Ui::PaneHeader header = Ui::paneHeader(L("Ayarlar", "Settings"));
    header.title->setObjectName(QStringLiteral("paneTitle"));
    subtitle_ = header.subtitle;
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    v->addWidget(header.widget);

    QStringList titles;
    for (SettingsTab t : allTabs())
        titles << title(t);
    picker_ = new Segmented(titles);
    picker_->setAccessibleName(L("Ayar bölümü", "Settings section"));
    auto* pickerRow = new QVBoxLayout;
    pickerRow->setContentsMargins(0, 0, 0, 10);
    pickerRow->addWidget(picker_, 0, Qt::AlignHCenter);
    v->addLayout(pickerRow);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    v->addWidget(line);

    stack_ = new QStackedWidget;
    v->addWidget(stack_, 1);

    connect(picker_, &Segmented::chosen, this, [this](int index) {
        if (index >= 0 && index < allTabs().size())
            model_.setSettingsTab(allTabs()[index]);
    });
    connect(&model_, &Model::settingsTabChanged, this, &SettingsScreen::showTab);
    // Comes last because it uses the picker, subtitle and stack made above.
    showTab();
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window; the
    // tab then stays as it was.
    if (!event->spontaneous())
        showTab();
}

void SettingsScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Leaving the pane leaves the tab: the security tab goes, and the tab shown on the way back
    // starts as a new one would.
    if (shown_ == SettingsTab::security)
        drop(SettingsTab::security);
    // With nothing marked as shown, the next showTab gets past its early return and refreshes or
    // rebuilds the page even if the tab is unchanged.
    shown_.reset();
}

// The selected tab's own view, without its scrolling column. Null while that tab is not built, as
// after the pane was hidden on the security tab.
QWidget* SettingsScreen::content() const
{
    return views_[allTabs().indexOf(model_.settingsTab())];
}

void SettingsScreen::showTab()
{
    const SettingsTab tab = model_.settingsTab();
    picker_->select(int(allTabs().indexOf(tab)));
    subtitle_->setText(title(tab));
    // The constructor already shows the tab, so the first show event ends here instead of treating
    // the new page as a revisited one.
    if (shown_ == tab)
        return;
    if (shown_ == SettingsTab::security)
        drop(SettingsTab::security);
    const qsizetype at = allTabs().indexOf(tab);
    // Must be read before pageOf, which fills the slot and would make a new page look kept.
    const bool kept = pages_[at] != nullptr;
    QWidget* page = pageOf(tab);
    if (kept) {
        // What a new view would show: no message of a write that failed before.
        for (SettingsCard* card : page->findChildren<SettingsCard*>())
            card->saved(std::nullopt);
        if (screens_.shownAgain)
            screens_.shownAgain(tab, views_[at]);
    }
    shown_ = tab;
    stack_->setCurrentWidget(page);
}

// Builds the page on the first request and returns the same one until drop discards it.
QWidget* SettingsScreen::pageOf(SettingsTab tab)
{
    const qsizetype at = allTabs().indexOf(tab);
    if (pages_[at])
        return pages_[at];
    QWidget* view = nullptr;
    switch (tab) {
    case SettingsTab::general: view = screens_.general(model_); break;
    case SettingsTab::security: view = screens_.security(model_); break;
    case SettingsTab::backups: view = screens_.backups(model_); break;
    case SettingsTab::permissions: view = screens_.permissions(model_); break;
    case SettingsTab::updates: view = screens_.updates(model_); break;
    }
    // Kept apart from the page because callers need the view, while the stack needs the widget
    // that wraps it; for backups both are the same.
    views_[at] = view;
    if (tab == SettingsTab::backups) {
        // The contacts-backup screen brings its own scrolling and width limit.
        pages_[at] = view;
    } else {
        auto* column = new ScreenColumn(760);
        column->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        column->column()->addWidget(view);
        // Takes up the spare height, so a short tab stays at the top.
        column->column()->addStretch(1);
        pages_[at] = column;
    }
    stack_->addWidget(pages_[at]);
    return pages_[at];
}

void SettingsScreen::drop(SettingsTab tab)
{
    const qsizetype at = allTabs().indexOf(tab);
    // Later, not now: the tab may be the one whose signal brought us here.
    Ui::discard(stack_, pages_[at]);
    // The view goes with its page, so content() must not return the old pointer.
    views_[at] = nullptr;
}
