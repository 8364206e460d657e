#pragma once

#include "engine/records/symbol.h"
#include "platform/contactstore.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The permissions tab: what the application may use on this computer and what it never asks for.
// On Linux there is no privacy switch for files or contacts: the record sources' files and the
// contact store are readable or not by their own permissions, and the notification service is
// running or not. The tab reads these states (again on "Refresh status" or when it is shown anew)
// and offers the desktop's notification settings where the desktop has such a page.
class PermissionSettings : public QWidget {
    Q_OBJECT
  public:
    struct Services {
        // The record sources' files that exist but cannot be read.
        std::function<QStringList()> unreadableRecordFiles;
        // Access to the record files, as the loads are given it.
        std::function<bool()> recordAccess;
        std::function<AuthorizationStatus()> contacts;
        // Asks whether reminders can be shown as the reminder switch does: the answer comes later,
        // on the main thread, empty when they can, else which piece is missing and what to do.
        std::function<void(QObject* context, std::function<void(const QString& problem)> answer)> notificationService;
        // Whether the desktop has a notifications settings page, and opening it.
        std::function<bool()> notificationSettingsAvailable;
        std::function<void()> openNotificationSettings;
    };

    explicit PermissionSettings(Services services, QWidget* parent = nullptr);

    // Reads every state again; the notification answer arrives a moment later.
    void reread();

    // Each row's status text, for tests and for the eye.
    QString recordFilesStatus() const;
    QString contactsStatus() const;
    QString notificationsStatus() const;

  private:
    struct Row {
        QLabel* icon;
        QLabel* status;
        QLabel* detail;
        QPushButton* button = nullptr;
        QHBoxLayout* line;
    };
    Row addRow(QVBoxLayout* into, Symbol symbol, const QString& title, const QString& explanation);
    static void paint(const Row& row, std::optional<bool> on, const QString& status);
    void showNotifications();

    Services services_;
    Row files_;
    Row contacts_;
    Row notifications_;
    // The problem the last answer named; empty when there is none.
    std::optional<QString> notificationAnswer_;
    int asked_ = 0;
};
