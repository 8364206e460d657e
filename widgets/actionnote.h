#pragma once

#include <QLabel>

class Model;

// Says, where the user acted, why a change of their lists could not be saved: the model's
// actionError, in red. Several screens and cards have one; the screen arms the note beside the
// control just before it asks the model for the change, and only the note armed last shows the
// failure. The error is cleared when the next change is asked for and when the note leaves the
// window, so an old failure never greets the user later.
class ActionNote : public QLabel {
    Q_OBJECT
  public:
    explicit ActionNote(Model& model, QWidget* parent = nullptr);

    // Called right before asking the model for a change: a failure of it is shown here.
    void arm();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void follow();

    Model& model_;
};
