#include "widgets/sheet.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace Sheet {

namespace {

QList<QPointer<QDialog>>& held()
{
    static QList<QPointer<QDialog>> dialogs;
    return dialogs;
}

// Between a sheet and the edges of the window it stands over.
constexpr int margin = 24;

// The window a sheet of `parent` stands over: the parent's window, or for a sheet over a sheet the
// window under them all.
QWidget* base(const QWidget* parent)
{
    QWidget* over = parent ? parent->window() : nullptr;
    while (qobject_cast<QDialog*>(over) && over->parentWidget())
        over = over->parentWidget()->window();
    return over;
}

// Keeps a presented sheet inside its room and centred over the window of its parent: at once, when
// its content changes (a sheet's phases differ in height), and when the window under it is resized.
class Fitter : public QObject {
  public:
    static constexpr const char* name = "sheetFitter";

    explicit Fitter(QDialog* dialog) : QObject(dialog), dialog_(dialog)
    {
        setObjectName(QLatin1String(name));
        // A layout fixed to its content knows no room: the size is kept here from now on.
        QLayout* layout = dialog->layout();
        follows_ = layout && layout->sizeConstraint() == QLayout::SetFixedSize;
        if (follows_)
            layout->setSizeConstraint(QLayout::SetNoConstraint);
        dialog->installEventFilter(this);
        window_ = base(dialog->parentWidget());
        if (window_)
            window_->installEventFilter(this);
    }

    // The size: as high as the content asks up to the room for a sheet that follows its content,
    // else its own size (its layout's when it has none yet), cut down to the room when it allows.
    void fit()
    {
        const QSize most = room(dialog_->parentWidget());
        if (follows_) {
            const QSize wanted = dialog_->sizeHint();
            dialog_->setFixedSize(wanted.width(), std::min(wanted.height(), most.height()));
            return;
        }
        if (!dialog_->testAttribute(Qt::WA_Resized))
            dialog_->adjustSize();
        if (dialog_->height() > most.height() && dialog_->minimumHeight() <= most.height())
            dialog_->resize(dialog_->width(), most.height());
    }

    // Centred over the window of the parent, inside the window under them all where it fits and
    // inside the screen. Qt's own placement guesses a window frame where there is none and moves
    // each dialog up and left by that guess, so a sheet over a sheet ended up near the top of the
    // screen.
    void place()
    {
        QWidget* parent = dialog_->parentWidget();
        if (!parent || placing_)
            return;
        QWidget* over = parent->window();
        QRect placed(QPoint(0, 0), dialog_->size());
        placed.moveCenter(over->geometry().center());
        const auto keepIn = [&placed](const QRect& room) {
            placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
            placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
        };
        if (window_)
            keepIn(window_->geometry());
        if (const QScreen* screen = over->screen())
            keepIn(screen->availableGeometry());
        if (placed == dialog_->geometry())
            return;
        // The inside of the window, not its frame: the frame is not known before it is shown.
        placing_ = true;
        dialog_->setGeometry(placed);
        placing_ = false;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == dialog_) {
            switch (event->type()) {
            // Seen before the layout lays the content out anew, at the size set here.
            case QEvent::LayoutRequest:
                if (follows_)
                    fit();
                break;
            case QEvent::Show:
            case QEvent::Resize: place(); break;
            default: break;
            }
        } else if (watched == window_ && event->type() == QEvent::Resize) {
            fit();
            place();
        }
        return false;
    }

  private:
    QDialog* dialog_;
    QPointer<QWidget> window_;
    bool follows_ = false;
    bool placing_ = false;
};

} // namespace

void present(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_WindowPropagation);
    dialog->setWindowModality(Qt::WindowModal);
    // Presented again, a sheet keeps the fitter it has.
    QObject* found = dialog->findChild<QObject*>(QLatin1String(Fitter::name), Qt::FindDirectChildrenOnly);
    auto* fitter = found ? static_cast<Fitter*>(found) : new Fitter(dialog);
    fitter->fit();
    fitter->place();
    dialog->open();
}

QSize room(const QWidget* parent)
{
    const QWidget* over = base(parent);
    if (!over)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return over->size().shrunkBy(QMargins(margin, margin, margin, margin)).expandedTo(QSize(0, 0));
}

void closeAll()
{
    // Menus and pop-ups first: they hold the input while open.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            popup->hide();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    // Newest dialogs first, so that a sheet over a sheet goes before its parent.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QList<QPointer<QDialog>> dialogs;
    for (QWidget* w : windows)
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            dialogs.prepend(d);
    for (const QPointer<QDialog>& d : dialogs) {
        if (!d || !d->isVisible())
            continue;
        d->reject();
        if (d && d->isVisible()) {
            d->hide();
            // Kept with the window rather than with the screen that opened it, which the lock
            // takes away.
            QWidget* parent = d->parentWidget();
            if (parent && parent->window() != parent)
                d->setParent(parent->window(), d->windowFlags());
            held().append(d);
        }
    }
}

void reopenHeld()
{
    const QList<QPointer<QDialog>> dialogs = std::exchange(held(), {});
    for (const QPointer<QDialog>& d : dialogs)
        if (d && !d->isVisible())
            d->open();
}

} // namespace Sheet
