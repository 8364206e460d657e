#pragma once

#include "engine/records/sourcestatus.h"
#include "screens/sourcecard.h"
#include "widgets/screencolumn.h"

#include <QHash>
#include <QList>
#include <QString>

class Model;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The Sources screen: where the records come from and how each stands. While access is missing it
// explains which files could not be read and that their permissions decide; it shows one card per
// source; it lists the phone backups on this computer, imports the one the user chooses (with the
// password of an encrypted one), marks a backup as not the user's or takes that back; and it shows
// the failures of the last load. What it shows is always the last published load.
//
// A typed backup password lives only in this screen's view state until the import starts; it is
// then cleared, handed to that one load and kept nowhere.
class SourcesScreen : public ScreenColumn {
    Q_OBJECT
  public:
    // The cards' services: the screen asks the same of the desktop.
    using Services = SourceCard::Services;

    SourcesScreen(Model& model, Services services, QWidget* parent = nullptr);

  private:
    // One backup row, kept across loads while its backup shows the same: its password field keeps
    // its text, its focus and its undo history then. A row whose backup changed is made anew.
    struct Row {
        BackupStatus status;
        QWidget* widget = nullptr;
        QWidget* divider = nullptr;
        QLineEdit* password = nullptr;
        QPushButton* add = nullptr;
        QPushButton* notMine = nullptr;
        QPushButton* undo = nullptr;
    };

    // Brings every part up to the published load: texts and visibility in place, a source card or
    // a backup row replaced only when what it shows changed.
    void update();
    void updateSources();
    void updateRows();
    QWidget* header();
    QWidget* accessSteps();
    QWidget* backupsCard();
    Row backupRow(const BackupStatus& status);
    void updateButtons();

    void addToArchive(const BackupStatus& status);
    void setIgnored(const BackupStatus& status, bool ignored);

    Model& model_;
    Services services_;
    QHash<QString, QString> passwords_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* accessSteps_ = nullptr;
    QLabel* accessErrors_ = nullptr;
    QVBoxLayout* sources_ = nullptr;
    QList<SourceCard*> cards_;
    QLabel* noBackups_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<Row> rows_;
    QLabel* wrongPassword_ = nullptr;
    QLabel* loadErrors_ = nullptr;
};
