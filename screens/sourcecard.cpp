/*
 * Shows one record source as a card and, for Telegram, lets the user import or remove its data.
 * The constructor lays out tile, title, badge and detail from its own copy of the status, then
 * adds the controls that the status's action calls for. A Telegram card also listens to the model:
 * its busy and note signals run updateTelegram(), which swaps the buttons for a spinner and shows
 * the outcome. A chosen export travels from ExportDialog through a callback to
 * Model::importTelegram(), and the folder it was found in is remembered across cards.
 */
#include "screens/sourcecard.h"

#include "core/lang.h"
#include "platform/settingslink.h"
#include "state/model.h"
#include "widgets/actionnote.h"
#include "widgets/focus.h"
#include "widgets/sheet.h"
#include "widgets/spinner.h"
#include "widgets/symbols.h"
#include "widgets/symboltile.h"
#include "widgets/ui.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

using Theme::TextStyle;

namespace {

// The folder the user last chose an export in, for this run of the application.
QString& lastExportFolder()
{
    // Empty until the first choice. It is handed out by reference because chooseTelegramExport()
    // assigns through it, and being static it outlives the card the choice was made on.
    static QString folder;
    return folder;
}

// Where the dialog opens: that last folder while it exists, else the user's downloads, where an
// export usually lands, else the home folder. Never the process's working folder.
QString exportStartFolder()
{
    // Both candidates pass the same test: the remembered folder may be unset or deleted since, and
    // writableLocation() can give an empty string or name a folder that was never created.
    for (const QString& folder :
         {lastExportFolder(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

// Qt's own file dialog, which unlike the desktop portals can take a folder or a file in one
// choice: a folder that holds a result.json is taken when it is opened, any other folder is
// entered, and a JSON file is taken as usual.
class ExportDialog : public QFileDialog {
  public:
    explicit ExportDialog(QWidget* parent) : QFileDialog(parent)
    {
        // Set before the other properties, as Qt asks for its dialog options. The overridden
        // accept() and the grid layout used below both depend on the dialog being Qt's own widget.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFile);
        setAcceptMode(QFileDialog::AcceptOpen);
        setNameFilter(L("JSON dosyaları (*.json)", "JSON files (*.json)"));
        setWindowTitle(L("Telegram dışa aktarımını seç", "Choose the Telegram export"));
        setDirectory(exportStartFolder());
        // The grid is a detail of Qt's dialog, so the cast is checked: with another layout the
        // dialog still works, only without the message. Row rowCount() is one past the last, which
        // puts the text below everything, across all columns.
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            QLabel* message =
                Ui::label(L("Telegram'ın dışa aktardığı klasörü ya da içindeki result.json dosyasını seç.",
                            "Choose the folder Telegram exported, or the result.json file inside it."),
                          TextStyle::body, std::nullopt, true);
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    // Stays empty until accept() recognises a choice. For an export folder it is the folder's
    // path, not that of the result.json inside.
    QString chosen;

  protected:
    // Sorts the selection into three cases. A folder "Export" with Export/result.json is chosen as
    // it is, an existing file is chosen, and anything else goes to Qt's own handling.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1) {
            const QFileInfo info(files.first());
            if (info.isDir() && QFileInfo(info.filePath() + QStringLiteral("/result.json")).isFile()) {
                // Set before QDialog::accept(), whose accepted signal makes chooseTelegramExport()
                // read it. QFileDialog::accept() would enter the folder here rather than close the
                // dialog.
                chosen = info.filePath();
                QDialog::accept();
                return;
            }
            if (info.isFile()) {
                chosen = info.filePath();
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

// Without a default case the compiler can warn when a new state is left out; the last return is
// reached only by a value outside the enumeration. color() follows the same pattern.
SourceCard::Badge SourceCard::badge(SourceStatus::State state)
{
    switch (state) {
    case SourceStatus::State::ok: return {L("Hazır", "Ready"), Symbol::checkmarkCircleFill};
    case SourceStatus::State::warning: return {L("Kontrol et", "Needs attention"), Symbol::exclamationmarkTriangleFill};
    case SourceStatus::State::missing: return {L("Yok", "Not available"), Symbol::minusCircleFill};
    case SourceStatus::State::denied: return {L("İzin gerekli", "Permission needed"), Symbol::lockFill};
    }
    return {};
}

NamedColor SourceCard::color(SourceStatus::State state)
{
    switch (state) {
    case SourceStatus::State::ok: return NamedColor::green;
    case SourceStatus::State::warning: return NamedColor::orange;
    case SourceStatus::State::missing: return NamedColor::gray;
    case SourceStatus::State::denied: return NamedColor::red;
    }
    return NamedColor::gray;
}

// The status is copied, so a card doesn't follow later loads; SourcesScreen puts a new card in its
// place when the status differs.
SourceCard::SourceCard(Model& model, const SourceStatus& source, Services services, QWidget* parent)
    : Card(parent), model_(model), source_(source), services_(std::move(services))
{
    setObjectName(QStringLiteral("source:") + source_.id);
    const NamedColor tone = color(source_.state);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SymbolTile(source_.icon, tone), 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    titleLine->addWidget(Ui::label(source_.title, TextStyle::headline));
    const Badge b = badge(source_.state);
    auto* badgeLine = new QHBoxLayout;
    badgeLine->setSpacing(3);
    badgeLine->addWidget(Ui::symbol(b.symbol, 12, tone));
    QLabel* badgeText = Ui::label(b.text, TextStyle::caption, tone);
    badgeText->setFont(Theme::font(TextStyle::caption, QFont::Medium));
    badgeText->setObjectName(QStringLiteral("badge"));
    badgeLine->addWidget(badgeText);
    titleLine->addLayout(badgeLine);
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    QLabel* detail = Ui::label(source_.detail, TextStyle::body, NamedColor::secondary, true);
    detail->setObjectName(QStringLiteral("detail"));
    Ui::makeSelectable(detail);
    text->addWidget(detail);
    row->addLayout(text, 1);

    // Captures by reference, since it is only called inside this constructor. The click handler
    // outlives it and therefore takes the page by value.
    auto settingsButton = [&](const QString& label, SettingsLink::Page page) {
        // A page this desktop does not have gets no button: the detail says what to do instead.
        if (!services_.settingsPageAvailable(page))
            return;
        auto* button = Ui::button(label);
        button->setObjectName(QStringLiteral("openSettings"));
        connect(button, &QPushButton::clicked, this, [this, page] { services_.openSettingsPage(page); });
        row->addWidget(button, 0, Qt::AlignTop);
    };
    switch (source_.action) {
    case SourceStatus::Action::fullDiskAccess:
        settingsButton(L("Ayarları aç", "Open Settings"), SettingsLink::Page::fullDiskAccess);
        break;
    case SourceStatus::Action::iCloud:
        settingsButton(L("iCloud ayarları", "iCloud settings"), SettingsLink::Page::iCloud);
        break;
    case SourceStatus::Action::none: break;
    case SourceStatus::Action::telegram: {
        note_ = Ui::label(QString(), TextStyle::callout, std::nullopt, true);
        note_->setObjectName(QStringLiteral("telegramNote"));
        Ui::makeSelectable(note_);
        text->addWidget(note_);
        // Why removing the imported data was not saved.
        actionNote_ = new ActionNote(model_);
        text->addWidget(actionNote_);

        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        busy_ = new Spinner(16);
        busy_->setObjectName(QStringLiteral("telegramBusy"));
        column->addWidget(busy_, 0, Qt::AlignRight);
        // Only an ok source gets the remove button; in the other states remove_ stays null.
        const bool ok = source_.state == SourceStatus::State::ok;
        pick_ = Ui::button(ok ? L("Yeniden içe aktar…", "Import again…") : L("Dışa aktarımı seç…", "Choose export…"));
        pick_->setObjectName(QStringLiteral("pickExport"));
        connect(pick_, &QPushButton::clicked, this, &SourceCard::pickTelegramExport);
        column->addWidget(pick_, 0, Qt::AlignRight);
        if (ok) {
            remove_ = Ui::button(L("Telegram verisini kaldır", "Remove Telegram data"));
            remove_->setObjectName(QStringLiteral("removeTelegram"));
            // The note is armed first, so that it is ready when the model reports on this removal.
            // The model call comes last, and the handler touches nothing of the card after it.
            connect(remove_, &QPushButton::clicked, &model_, [this] {
                actionNote_->arm();
                model_.removeTelegram();
            });
            column->addWidget(remove_, 0, Qt::AlignRight);
        }
        column->addStretch(1);
        row->addLayout(column);
        connect(&model_, &Model::telegramBusyChanged, this, &SourceCard::updateTelegram);
        connect(&model_, &Model::telegramNoteChanged, this, &SourceCard::updateTelegram);
        // The signals tell only of changes, while an import may already be running, or a note be
        // waiting, when the card is made.
        updateTelegram();
        break;
    }
    }
}

// Connected and called only in the Telegram branch of the constructor, which creates the widgets
// used here beforehand.
void SourceCard::updateTelegram()
{
    const bool busy = model_.telegramBusy();
    // The buttons' focus waits on the card while they are hidden, and comes back with them; so
    // does a choice made in the export dialog, which gives the window its focus back only later.
    busy_->setVisible(busy);
    Focus::setVisible(pick_, !busy, this);
    Focus::setVisible(remove_, !busy, this);
    if (!busy && window()->focusWidget() == this)
        pick_->setFocus(Qt::OtherFocusReason);
    const std::optional<QString>& note = model_.telegramNote();
    Focus::setVisible(note_, note.has_value(), this);
    note_->setText(note.value_or(QString()));
    // The outcome decides the colour, not the words: a failure's text may begin like a success.
    Theme::setTone(note_, model_.telegramSucceeded() ? NamedColor::green : NamedColor::red);
}

// The callback holds a guarded pointer to the model and nothing of the card, so the card may be
// replaced while the dialog is open, and a path that arrives after the model is gone is dropped.
void SourceCard::pickTelegramExport()
{
    const QPointer<Model> model(&model_);
    const auto chosen = [model](const QString& path) {
        if (model && !path.isEmpty())
            model->importTelegram(path);
    };
    services_.chooseTelegramExport(window(), chosen);
}

void SourceCard::chooseTelegramExport(QWidget* parent, const std::function<void(const QString& path)>& chosen)
{
    auto* dialog = new ExportDialog(parent);
    // The handler keeps its own copy of the callback, so it doesn't depend on the caller's object.
    // The dialog is its context, which ends the connection with it.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] {
        if (dialog->chosen.isEmpty())
            return;
        // Remembers the folder the dialog was showing, not the choice itself: picking "Export"
        // while in /home/a/Downloads opens the next dialog in /home/a/Downloads.
        lastExportFolder() = dialog->directory().absolutePath();
        chosen(dialog->chosen);
    });
    Sheet::present(dialog);
}
