#pragma once

#include "screens/generalsettings.h"
#include "screens/permissionsettings.h"
#include "screens/updatesettings.h"
#include "state/settingstab.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Model;
class Segmented;
class QLabel;
class QVBoxLayout;

// The views of the settings tabs. standard() builds the application's own with their services;
// the backups tab shows the contacts-backup screen the window is given; tests pass their own.
struct SettingsScreens {
    using Builder = std::function<QWidget*(Model&)>;
    // What the tabs ask of the outside world.
    struct Services {
        GeneralSettings::Services general;
        PermissionSettings::Services permissions;
        UpdateSettings::Services updates;
    };
    Builder general;
    Builder security;
    Builder backups;
    Builder permissions;
    Builder updates;

    static SettingsScreens standard(Builder backups, Services services);
};

// The settings screen: the tab picker and, below it, the selected tab. The selected tab is the
// model's (in memory only), so it survives leaving the pane and the update reminder can choose
// it. A tab's view is built when it is selected and thrown away when another is, so nothing typed
// or shown in it survives.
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
    QWidget* content() const { return content_; }
    Segmented* picker() const { return picker_; }

  private:
    void showTab();

    Model& model_;
    SettingsScreens screens_;
    Segmented* picker_;
    QLabel* subtitle_;
    QVBoxLayout* area_;
    QPointer<QWidget> content_;
    QWidget* page_ = nullptr;
    std::optional<SettingsTab> shown_;
};
