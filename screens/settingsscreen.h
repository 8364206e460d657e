#pragma once

#include "screens/generalsettings.h"
#include "screens/permissionsettings.h"
#include "screens/securitysettings.h"
#include "screens/updatesettings.h"
#include "state/settingstab.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class Model;
class Segmented;
class QLabel;
class QStackedWidget;

// The views of the settings tabs. standard() builds the application's own with their services;
// the backups tab shows the contacts-backup screen the window is given; tests pass their own.
struct SettingsScreens {
    using Builder = std::function<QWidget*(Model&)>;
    // What the tabs ask of the outside world.
    struct Services {
        GeneralSettings::Services general;
        PermissionSettings::Services permissions;
        UpdateSettings::Services updates;
        SecuritySettings::Options security;
    };
    Builder general;
    Builder security;
    Builder backups;
    Builder permissions;
    Builder updates;
    // Brings a kept tab's view up to date when it is selected again (the permissions are read
    // anew); may be empty.
    std::function<void(SettingsTab tab, QWidget* view)> shownAgain;

    static SettingsScreens standard(Builder backups, Services services);
};

// The settings screen: the tab picker and, below it, the selected tab. The selected tab is the
// model's (in memory only), so it survives leaving the pane and the update reminder can choose
// it. A tab's view is made the first time it is selected and kept; selected again, it shows what
// a new one would: the stored values, no message of a failed write, the permissions read anew.
// The security tab alone is made anew each time and dropped when left, so that no password, code
// or two-step secret typed or shown in it outlives it.
class SettingsScreen : public QWidget {
    Q_OBJECT
  public:
    SettingsScreen(Model& model, SettingsScreens screens, QWidget* parent = nullptr);

    // The tabs in the order of the segments.
    static const QList<SettingsTab>& allTabs();
    static QString title(SettingsTab tab);
    // "general", "security", "backups", "permissions", "updates".
    static QString rawValue(SettingsTab tab);
    // Exactly one of the raw values gives its tab; any other text nothing.
    static std::optional<SettingsTab> tab(const QString& rawValue);

    // The selected tab's view, and the picker.
    QWidget* content() const;
    Segmented* picker() const { return picker_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void showTab();
    // The tab's page (its view in a scrolling column, or the view itself), made on first use.
    QWidget* pageOf(SettingsTab tab);
    void drop(SettingsTab tab);

    Model& model_;
    SettingsScreens screens_;
    Segmented* picker_;
    QLabel* subtitle_;
    QStackedWidget* stack_;
    // By tab, in the order of allTabs(): each tab's view and the page that holds it.
    std::array<QWidget*, 5> views_{};
    std::array<QWidget*, 5> pages_{};
    std::optional<SettingsTab> shown_;
};
