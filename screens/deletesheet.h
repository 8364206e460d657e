#pragma once

#include "contacts/contactcleaner.h"
#include "contacts/deleteplan.h"
#include "engine/model/people.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class Model;
class QVBoxLayout;

// The sheet that deletes the chosen people's cards from Contacts: it checks that the store's files
// may be read and written, fetches the cards and shows the plan with whom it skips and why, and
// after the user's confirmation writes the verified backup and deletes the cards in one save. It
// only calls the contact operations; the cleanup list and the load after it are the model's.
//
// While it deletes it cannot be closed (Escape, the window's close button); when the application
// locks meanwhile it is hidden, and closes itself once the deletion has finished.
class DeleteSheet : public QDialog {
    Q_OBJECT
  public:
    // What the sheet asks of the system; real() holds the contact operations, tests replace single
    // members. Everything but `reveal` runs off the main thread.
    struct Services {
        std::function<ContactCleaner::Access()> access;
        std::function<QList<Contact>(const QStringList& identifiers)> fetchCards;
        // Throws CleanupError::protectedListUnreadable when the archive cannot be read.
        std::function<QSet<QString>()> protectedKeys;
        // Reads the protected keys again itself, refusing when it cannot.
        std::function<ContactCleaner::Deletion(const DeletePlan& plan)> backupAndDelete;
        // Shows the backup file in the file manager.
        std::function<void(const QString& file)> reveal;

        static Services real();
    };

    enum class Phase { access, working, ready, done, failed };

    DeleteSheet(Model& model, QList<Person> people, Services services = Services::real(), QWidget* parent = nullptr);
    ~DeleteSheet() override;

    Phase phase() const { return phase_; }
    const DeletePlan& plan() const { return plan_; }

    // The lines for the people the plan skips, in the order shown.
    static QStringList skipped(const DeletePlan& plan);
    // The plan's list area height for a number of lines.
    static int listHeight(qsizetype lines);

    // Looks at the store's access again and resolves the plan when it may be used.
    void start();

  public Q_SLOTS:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void resolve();
    void run();
    void finished(int deleted, const QString& backup);
    void setPhase(Phase phase);
    void rebuild();
    QWidget* workingView();
    QWidget* accessView();
    QWidget* readyView();
    QWidget* doneView();
    QWidget* failedView();

    Model& model_;
    const QList<Person> people_;
    const Services services_;
    Phase phase_ = Phase::working;
    QString workingText_;
    ContactCleaner::Access access_;
    DeletePlan plan_;
    bool checked_ = false;
    bool running_ = false;
    int deleted_ = 0;
    QString backup_;
    QString failure_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
};
