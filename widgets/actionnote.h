#pragma once

#include <QLabel>
#include <QPointer>

class Model;

// Says, where the user acted, why a change of their lists could not be saved: the model's
// actionError, in red. Several screens and cards have one; the screen arms the note beside the
// control just before it asks the model for the change, and only the note armed last shows the
// failure. While the change waits for a busy archive (Model::listWriteWaiting) the same note says
// that it is being saved, so that a click never seems lost for the half minute the archive may
// take. The note goes when the failure is over (the model clears its error when a later write
// is stored or a load shows the lists afresh), when the next change is asked for and when the note
// leaves the window, so an old failure never greets the user later.
//
// Showing the note never takes the control that was used out of view: when the note makes the
// scrolling area that holds that control smaller, the area scrolls to keep it in sight.
class ActionNote : public QLabel {
    Q_OBJECT
  public:
    explicit ActionNote(Model& model, QWidget* parent = nullptr);

    // Called right before asking the model for a change: a failure of it is shown here, after
    // `subject` when one is given (what the change was about: "Backup "iPhone" (3 March 2025): ").
    void arm(const QString& subject = {});

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void follow();
    // Scrolls every scrolling area around the control that was used so that it stays in view.
    void keepInView();

    Model& model_;
    QString subject_;
    // The control that held the focus when the change was asked for: the one that was used.
    QPointer<QWidget> used_;
};
