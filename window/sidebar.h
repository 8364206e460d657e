#pragma once

#include "state/pane.h"

#include <QWidget>

#include <optional>

class Model;
class QListWidget;
class QLabel;
class QAbstractButton;
class Spinner;

// The first column of the main window: every pane in four sections with a count badge, and a panel
// pinned under the list with the backup and update reminders and the footer line. It keeps no
// state of its own: the counts, banners and texts are worked out again from the model and the
// stored settings whenever one of them changes (refresh()).
class Sidebar : public QWidget {
    Q_OBJECT
  public:
    explicit Sidebar(Model& model, QWidget* parent = nullptr);

    // Shows `pane` as the selected row (none: no row).
    void select(std::optional<Pane> pane);
    std::optional<Pane> selected() const;

    // The badge of a pane's row; 0 when it shows none.
    int badge(Pane pane) const;
    // The banners as shown, or null while hidden.
    QAbstractButton* backupBanner() const;
    QAbstractButton* updateBanner() const;
    QString backupBannerText() const;

    // The backup banner's message for the newest backup, if any.
    static QString backupMessage(std::optional<qint64> daysSinceNewest);

  public Q_SLOTS:
    void refresh();

  Q_SIGNALS:
    // The user chose a pane (or cleared the selection).
    void paneChosen(std::optional<Pane> pane);

  private:
    void chosen();

    Model& model_;
    QListWidget* list_;
    QAbstractButton* backupBanner_;
    QLabel* backupText_;
    QAbstractButton* updateBanner_;
    Spinner* spinner_;
    bool selecting_ = false;
};
