#pragma once

#include "widgets/screencolumn.h"
#include "engine/records/sourcestatus.h"
#include "screens/sourcecard.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class Model;
class QLineEdit;
class QPushButton;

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
    explicit SourcesScreen(Model& model, SourceCard::ExportChooser chooser = {}, QWidget* parent = nullptr);

  private:
    // The controls of one backup row, kept so that a load can disable them and the field can be
    // cleared.
    struct Row {
        BackupStatus status;
        QPointer<QLineEdit> password;
        QPointer<QPushButton> add;
        QPointer<QPushButton> notMine;
        QPointer<QPushButton> undo;
    };

    void rebuild();
    QWidget* header() const;
    QWidget* accessSteps();
    QWidget* backupsCard();
    QWidget* backupRow(const BackupStatus& status);
    void updateButtons();

    void addToArchive(const BackupStatus& status);
    void setIgnored(const BackupStatus& status, bool ignored);

    Model& model_;
    SourceCard::ExportChooser chooser_;
    QHash<QString, QString> passwords_;
    QList<Row> rows_;
};
