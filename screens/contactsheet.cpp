#include "screens/contactsheet.h"

#include "core/errors.h"
#include "core/lang.h"
#include "state/model.h"
#include "state/offthread.h"
#include "widgets/pathnote.h"
#include "widgets/sheetparts.h"
#include "widgets/ui.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

using Theme::TextStyle;

namespace {

constexpr int padding = 22;

// What the background change hands back: its outcome, or the error's text.
struct Ran {
    ContactSheet::Change change;
    QString error;
};

} // namespace

ContactSheet::ContactSheet(Model& model, const Look& look, DesktopActions::Reveal reveal,
                           std::function<QString()> backupFolder, QWidget* parent)
    : QDialog(parent), model_(model), width_(look.width), reveal_(std::move(reveal)),
      backupFolder_(std::move(backupFolder))
{
    setObjectName(QLatin1String(look.name));
    setWindowTitle(look.title);
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(14);
    layout_->setContentsMargins(padding, padding, padding, padding);
    // As high as the phase needs; Sheet::present keeps it inside the window, its list scrolling.
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    layout_->addLayout(SheetParts::title(look.symbol, look.title, look.tone, this));
}

ContactSheet::~ContactSheet() = default;

PathNote* ContactSheet::backupFolderNote(const QString& before, const QString& after) const
{
    auto* note = new PathNote(TextStyle::callout, NamedColor::secondary);
    note->setObjectName(QStringLiteral("backupFolder"));
    note->setParts(before, backupFolder_(), after);
    return note;
}

int ContactSheet::contentWidth() const
{
    return width_ - 2 * padding;
}

void ContactSheet::reject()
{
    // The change runs to its end, with the sheet that tells its outcome.
    if (running_)
        return;
    QDialog::reject();
}

void ContactSheet::closeEvent(QCloseEvent* event)
{
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ContactSheet::setPhase(Phase phase)
{
    phase_ = phase;
    rebuild();
}

void ContactSheet::working(const QString& text)
{
    workingText_ = text;
    setPhase(Phase::working);
}

void ContactSheet::fail(const QString& why)
{
    failure_ = why;
    setPhase(Phase::failed);
}

void ContactSheet::rebuild()
{
    QWidget* next = nullptr;
    switch (phase_) {
    case Phase::working: next = SheetParts::working(workingText_, this); break;
    case Phase::done: next = doneView(); break;
    case Phase::failed: next = failedView(); break;
    case Phase::access:
    case Phase::ready: next = view(phase_); break;
    }
    // Exactly the sheet's width; the height follows the content.
    next->setFixedWidth(contentWidth());
    Ui::replace(layout_, content_, next);
}

void ContactSheet::runChange(const QString& text, std::function<Change()> change,
                             std::function<void(Model& model)> then)
{
    running_ = true;
    working(text);
    // The model is the context: what follows a change happens even when the sheet is gone by then;
    // the sheet hears of it only while it exists.
    QPointer<ContactSheet> self(this);
    OffThread::run(
        &model_,
        [change = std::move(change)] {
            Ran r;
            try {
                r.change = change();
            } catch (const std::exception& e) {
                r.error = describe(e);
            }
            return r;
        },
        [self, model = &model_, then = std::move(then)](const Ran& r) {
            if (r.error.isEmpty())
                then(*model);
            if (self)
                self->ran(r.change, r.error);
        });
}

void ContactSheet::ran(const Change& change, const QString& error)
{
    running_ = false;
    if (error.isEmpty()) {
        deleted_ = change.deleted;
        backup_ = change.backup;
        setPhase(Phase::done);
    } else {
        fail(error);
    }
    // Hidden meanwhile (the application locked), the sheet waits to be shown again after the
    // unlock with this outcome (Sheet::reopenHeld).
}

void ContactSheet::confirmation(const QString& text, QPushButton* action, QVBoxLayout* col)
{
    auto* check = new QCheckBox(text, col->parentWidget());
    check->setObjectName(QStringLiteral("confirm"));
    check->setChecked(checked_);
    col->addWidget(check);
    // Made before it, the button still comes after the check box it waits for.
    setTabOrder(check, action);
    Ui::makeProminent(action);
    action->setEnabled(checked_);
    connect(check, &QCheckBox::toggled, this, [this, action](bool on) {
        checked_ = on;
        action->setEnabled(on);
    });
}

QWidget* ContactSheet::doneView()
{
    QVBoxLayout* col = nullptr;
    QWidget* view = SheetParts::column("done", this, &col);
    QLabel* text = Ui::label(doneText(deleted_), TextStyle::body, std::nullopt, true);
    text->setObjectName(QStringLiteral("doneText"));
    col->addWidget(text);
    QLabel* backup =
        Ui::label(L("Yedek: ", "Backup: ") + QFileInfo(backup_).fileName() + QLatin1Char('\n') + undoText(),
                  TextStyle::callout, NamedColor::secondary, true);
    backup->setObjectName(QStringLiteral("backupText"));
    Ui::makeSelectable(backup);
    col->addWidget(backup);
    // Where no file manager shows it, the sheet says where the backup is.
    auto* notShown = new PathNote(TextStyle::callout, NamedColor::red, view);
    notShown->setObjectName(QStringLiteral("notShown"));
    notShown->hide();
    col->addWidget(notShown);
    QPushButton* reveal =
        SheetParts::button(L("Yedeği dosya yöneticisinde göster", "Show backup in the file manager"), view);
    reveal->setObjectName(QStringLiteral("reveal"));
    connect(reveal, &QPushButton::clicked, this, [this, notShown = QPointer<PathNote>(notShown)] {
        reveal_(backup_, [notShown, path = backup_](bool shown) {
            if (!notShown)
                return;
            notShown->setParts(DesktopActions::notShownText(false), path);
            notShown->setVisible(!shown);
        });
    });
    QPushButton* close = SheetParts::button(L("Kapat", "Close"), view);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &ContactSheet::accept);
    col->addLayout(SheetParts::buttonRow({reveal, close}));
    return view;
}

QWidget* ContactSheet::failedView()
{
    QVBoxLayout* col = nullptr;
    QWidget* view = SheetParts::column("failed", this, &col);
    // A failure that names the backup folder shows it on a line of its own.
    auto* text = new PathNote(TextStyle::body, NamedColor::red, view);
    text->setObjectName(QStringLiteral("failure"));
    text->setText(failure_, backupFolder_());
    col->addWidget(text);
    QPushButton* close = SheetParts::button(L("Kapat", "Close"), view);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QPushButton::clicked, this, &ContactSheet::reject);
    col->addLayout(SheetParts::buttonRow({close}));
    return view;
}
