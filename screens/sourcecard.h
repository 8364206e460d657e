#pragma once

#include "engine/records/sourcestatus.h"
#include "platform/settingslink.h"
#include "widgets/card.h"
#include "widgets/colors.h"

#include <QPointer>
#include <QString>

#include <functional>

class ActionNote;
class Model;
class QLabel;
class QPushButton;
class Spinner;

// One record source on the Sources screen: a tile and badge in the colour of its state, its
// explanation, and the one action that helps: a settings page (only where this desktop has it),
// or choosing a Telegram export to import and removing the imported data.
class SourceCard : public Card {
    Q_OBJECT
  public:
    // Lets the user choose a Telegram export (its folder or its result.json) and hands the chosen
    // path to `chosen`; a cancel hands on nothing.
    using ExportChooser = std::function<void(QWidget* parent, const std::function<void(const QString& path)>& chosen)>;

    // What a card (and the Sources screen around it) asks of the desktop; tests replace members.
    struct Services {
        // The application's is chooseTelegramExport.
        ExportChooser chooseTelegramExport;
        // Whether this desktop has the settings page, and opening it.
        std::function<bool(SettingsLink::Page page)> settingsPageAvailable;
        std::function<void(SettingsLink::Page page)> openSettingsPage;
    };

    SourceCard(Model& model, const SourceStatus& source, Services services, QWidget* parent = nullptr);

    const SourceStatus& source() const { return source_; }

    struct Badge {
        QString text;
        Symbol symbol;
    };
    static Badge badge(SourceStatus::State state);
    static NamedColor color(SourceStatus::State state);

    // The platform's file dialog for a Telegram export: a folder that holds a result.json, or a
    // JSON file; window-modal over `parent`. It opens where an export was last chosen in this run,
    // else in the user's downloads, else at home.
    static void chooseTelegramExport(QWidget* parent, const std::function<void(const QString& path)>& chosen);
    // Asks for an export and imports what was chosen.
    void pickTelegramExport();

  private:
    void updateTelegram();

    Model& model_;
    SourceStatus source_;
    Services services_;
    QLabel* note_ = nullptr;
    Spinner* busy_ = nullptr;
    QPushButton* pick_ = nullptr;
    QPushButton* remove_ = nullptr;
    ActionNote* actionNote_ = nullptr;
};
