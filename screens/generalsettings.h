#pragma once

#include "desktop/desktopactions.h"

#include <QString>
#include <QWidget>

#include <functional>

class ActionNote;
class Model;
class PathNote;
class QComboBox;
class QLabel;
class QPushButton;
class Segmented;

// The general tab: the interface language (with a restart when it changes), the colour scheme, the
// age of a cleanup candidate, the application's folders and the hidden duplicate groups. Each
// control writes its stored setting as soon as a value is picked (a write that fails is said in
// the control's card, and the control shows the stored value again); the tab keeps no state of its
// own.
class GeneralSettings : public QWidget {
    Q_OBJECT
  public:
    // What the tab asks of the desktop; tests replace them.
    struct Services {
        std::function<bool()> relaunch; // false when nothing was started
        DesktopActions::Reveal reveal;  // the folder shown in its parent
        // The folder opened, made first where missing; false when nothing opened it.
        std::function<bool(const QString& path)> openFolder;
    };

    explicit GeneralSettings(Model& model, Services services, QWidget* parent = nullptr);

    // Whether to offer the restart: the stored choice (read as the language itself reads it: "tr",
    // "en", anything else following the system) asks for another language than the running one,
    // and KORVALO_LANG is not in the environment (it decides the language ahead of the choice).
    static bool restartNeeded(const QString& stored, bool systemIsTR, bool runningTR, bool environmentSet);

    QComboBox* languagePicker() const { return language_; }
    Segmented* themePicker() const { return theme_; }
    QComboBox* yearsPicker() const { return years_; }
    QWidget* restartRow() const { return restartRow_; }
    QPushButton* hiddenDuplicatesButton() const { return hidden_; }
    // Where a folder is that no file manager showed; hidden until then.
    PathNote* notShownNote() const { return notShown_; }

    // The folders the two data buttons show.
    static QString dataFolder();
    static QString backupsFolder();

  private:
    // The three pickers show the stored settings (after a write that failed, too).
    void showStored();
    void updateRestart();
    void updateHidden();
    // Says where `folder` is when nothing showed it, and nothing when something did.
    void tellShown(const QString& folder, bool shown);

    Model& model_;
    Services services_;
    QComboBox* language_;
    QWidget* restartRow_;
    QLabel* restartText_;
    Segmented* theme_;
    QComboBox* years_;
    QPushButton* hidden_;
    ActionNote* actionNote_;
    PathNote* notShown_;
};
