#pragma once

#include "desktop/desktopactions.h"
#include "engine/records/symbol.h"
#include "widgets/colors.h"

#include <QDialog>
#include <QString>

#include <functional>

class Model;
class PathNote;
class QLabel;
class QPushButton;
class QVBoxLayout;

// What the sheets that change Contacts behind a verified backup (delete, merge) share: the title,
// one phase shown at a time at the sheet's width, the working, done and failed phases, and the
// change itself, which runs to its end.
//
// While the change runs the sheet cannot be closed (Escape, the window's close button); when the
// application locks meanwhile it is hidden, and shown again after the unlock with the outcome.
class ContactSheet : public QDialog {
    Q_OBJECT
  public:
    // `access` only in the sheets that show one.
    enum class Phase { access, working, ready, done, failed };

    // What a finished change hands back: how many cards it deleted and its backup's path.
    struct Change {
        int deleted = 0;
        QString backup;
    };

    Phase phase() const { return phase_; }

  public Q_SLOTS:
    void reject() override;

  protected:
    // The sheet's look: its object name, title, title symbol and colour, and width.
    struct Look {
        const char* name;
        QString title;
        Symbol symbol;
        NamedColor tone;
        int width;
    };
    // `reveal` shows the backup file in the file manager; `backupFolder` is the folder the backup is
    // written to, set apart from the sentence where a failure names it.
    ContactSheet(Model& model, const Look& look, DesktopActions::Reveal reveal, std::function<QString()> backupFolder,
                 QWidget* parent);
    ~ContactSheet() override;

    void closeEvent(QCloseEvent* event) override;

    void setPhase(Phase phase);
    // Shows the phase again, as it stands now.
    void rebuild();
    // Shows what runs, with a spinner.
    void working(const QString& text);
    // Shows why the sheet cannot go on.
    void fail(const QString& why);
    // Runs `change` off the main thread while the sheet shows `text` and cannot be closed; what it
    // throws is told in the failed phase. After a change that succeeded `then` runs on the model,
    // even when the sheet is gone by then (closed at once); the sheet shows the done phase.
    void runChange(const QString& text, std::function<Change()> change, std::function<void(Model& model)> then);
    // Adds to `col` the check box named "confirm" with `text`, which the prominent `action` button
    // waits for; the answer is kept in `checked_` while the phase is built again.
    void confirmation(const QString& text, QPushButton* action, QVBoxLayout* col);

    // The content's width: the sheet's less its padding.
    int contentWidth() const;
    // The secondary note that says where the backup goes, named "backupFolder": the sentence that
    // names the folder, the folder on a line of its own, and what follows; a long folder path
    // breaks inside itself rather than widening the sheet.
    PathNote* backupFolderNote(const QString& before, const QString& after) const;

    // The views of the phases that are the sheet's own (access, ready).
    virtual QWidget* view(Phase phase) = 0;
    // The done phase's sentence for the cards the change deleted, and how to undo it with the
    // backup file.
    virtual QString doneText(int deleted) const = 0;
    virtual QString undoText() const = 0;

    Model& model_;
    bool checked_ = false;

  private:
    // The end of the change: the done phase, or the failed one with `error`.
    void ran(const Change& change, const QString& error);
    QWidget* doneView();
    QWidget* failedView();

    const int width_;
    const DesktopActions::Reveal reveal_;
    const std::function<QString()> backupFolder_;
    Phase phase_ = Phase::working;
    QString workingText_;
    bool running_ = false;
    int deleted_ = 0;
    QString backup_;
    QString failure_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
};
