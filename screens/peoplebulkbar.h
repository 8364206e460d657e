#pragma once

#include "engine/records/records.h"
#include "state/pane.h"

#include <QSet>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;

// The bar over the people list: select all (or none) and the count of the listed and selected
// people, and for a selection the buttons that protect it (or take the protection back), put it
// on the cleanup list (or take it off) and clear it. It shows what it is told and says what the
// user chose, decided where the buttons were labelled (whom, and on or off); the screen acts on
// it. Its height is the same with and without the
// selection's buttons, so that the list under it never moves under the pointer.
class PeopleBulkBar : public QWidget {
    Q_OBJECT
  public:
    explicit PeopleBulkBar(QWidget* parent = nullptr);

    // Shows the bar for the ids of the people listed and the selection (which may hold people
    // the filters hide), against the published lists of `result`, on `pane`.
    void refresh(const QSet<QString>& listed, const QSet<QString>& selection, const LoadResult& result, Pane pane);

    // What a test or a screenshot looks at.
    QAbstractButton* selectAllButton() const;
    QAbstractButton* protectButton() const;
    QAbstractButton* cleanupButton() const;
    QAbstractButton* clearButton() const;
    QLabel* count() const { return count_; }

  Q_SIGNALS:
    // The selection the toggle asks for: everyone listed, or nobody when everyone was selected.
    void selectAllClicked(const QSet<QString>& selection);
    // The selected listed people to protect (`on`) or to take the protection from, as the button
    // read: off when every one of them was protected.
    void protectClicked(const QSet<QString>& ids, bool on);
    // The same for the cleanup list: off when every one of them was on it.
    void cleanupClicked(const QSet<QString>& ids, bool on);
    void clearClicked();

  private:
    void fixHeight();

    // What the buttons were last labelled for.
    QSet<QString> listed_;
    QSet<QString> selected_;
    bool allSelected_ = false;
    bool allProtected_ = false;
    bool allMarked_ = false;

    QPushButton* selectAll_;
    QLabel* count_;
    QPushButton* protect_;
    QPushButton* cleanup_;
    QPushButton* clear_;
    bool heightFixed_ = false;
};
