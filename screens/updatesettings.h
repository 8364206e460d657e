#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class Model;
class QComboBox;
class QLabel;
class SettingsCard;

// The updates tab. The application has no network code, so it cannot look for a new version
// itself: the tab shows the installed version, opens the download page in the browser, offers a
// reminder to do so every 30 or 90 days (shown by the sidebar) and lists the release notes.
class UpdateSettings : public QWidget {
    Q_OBJECT
  public:
    struct Services {
        std::function<bool(const QUrl&)> open; // the download page in the browser
        std::function<double()> now;           // seconds since 1970
        // The download page for a Turkish and for an English interface: settings of the build
        // (Version::downloadPageTR, Version::downloadPageEN), empty when it names none.
        QString pageTR;
        QString pageEN;
    };

    explicit UpdateSettings(Model& model, Services services, QWidget* parent = nullptr);

    // The installed version and build, empty when the program carries none.
    static QString version();
    static QString build();

    QComboBox* reminderPicker() const { return reminder_; }
    // "Last checked: …", hidden while the page was never opened.
    QLabel* lastChecked() const { return lastChecked_; }

    void openDownloadPage();

  private:
    void reminderChosen(int index);
    void updateLastChecked();

    Model& model_;
    Services services_;
    SettingsCard* versionCard_;
    SettingsCard* reminderCard_;
    QComboBox* reminder_;
    QLabel* lastChecked_;
    QLabel* noPage_;
};
