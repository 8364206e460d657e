#pragma once

#include "engine/records/sourcestatus.h"
#include "screens/sourcecard.h"
#include "widgets/screencolumn.h"

#include <QHash>
#include <QList>
#include <QString>

class ActionNote;
class ElidedLabel;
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

  protected:
    // Leaving the window takes every typed password with it.
    void hideEvent(QHideEvent* event) override;

  private:
    // One backup row, kept across loads for as long as its backup is listed and updated in place:
    // its password field keeps its text, its focus and its undo history while the backup stays
    // pending, and the rows around it keep their places, so the page does not move. Only its
    // controls are made anew, when the backup's state changes.
    struct Row {
        BackupStatus status;
        QWidget* widget = nullptr;
        QWidget* divider = nullptr;
        // The line of the backup's name, date and controls, above the note.
        QWidget* line = nullptr;
        // Why marking this backup as not the user's (or taking that back) was not saved.
        ActionNote* note = nullptr;
        ElidedLabel* device = nullptr;
        QLabel* date = nullptr;
        QWidget* controls = nullptr;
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
    // Brings a row up to its backup's status: the texts in place, the controls made anew when the
    // state or the encryption changed.
    void showStatus(Row& row, const BackupStatus& status);
    void makeControls(Row& row, const BackupStatus& status);
    // Empties every password field and forgets what was typed.
    void forgetPasswords();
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
