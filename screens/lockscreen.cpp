#include "screens/lockscreen.h"

#include "core/crypto/crypto.h"
#include "core/lang.h"
#include "state/offthread.h"
#include "widgets/spinner.h"
#include "widgets/ui.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>

using Theme::TextStyle;

namespace {

// A field with centred text. While it is empty its placeholder stays centred, also while it has
// the focus (QLineEdit hides a centred field's placeholder then), and the text cursor stands at the
// placeholder's start, as in any field, not in the middle of it: the empty field is laid out from
// the left, its left margin centring the placeholder. Typing centres the text again.
class CentredField : public QLineEdit {
  public:
    CentredField()
    {
        connect(this, &QLineEdit::textChanged, this, [this] { place(); });
        place();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLineEdit::resizeEvent(event);
        place();
    }
    void changeEvent(QEvent* event) override
    {
        QLineEdit::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            place();
    }
    void paintEvent(QPaintEvent* event) override
    {
        // The placeholder may have changed since the last layout (nothing signals that).
        place();
        QLineEdit::paintEvent(event);
    }

  private:
    // Lays the field out for what it shows.
    void place()
    {
        const bool placeholder = text().isEmpty() && !placeholderText().isEmpty();
        int margin = 0;
        if (placeholder) {
            QStyleOptionFrame option;
            initStyleOption(&option);
            const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
            // QLineEdit keeps 2 pixels free on each side of its line.
            margin = std::max(0, (area.width() - 4 - fontMetrics().horizontalAdvance(placeholderText())) / 2);
        }
        const Qt::Alignment align = (placeholder ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
        if (align != alignment())
            setAlignment(align);
        if (textMargins().left() != margin)
            setTextMargins(margin, 0, 0, 0);
    }
};

} // namespace

LockScreen::LockScreen(QWidget* parent) : QWidget(parent)
{
    // One column of a fixed width, centred by stretches on both sides: a wrapping text then gets
    // the height for the width it really has (centring by alignment would give it its narrow
    // natural width but the height of one line).
    auto* column = new QWidget;
    column->setFixedWidth(420);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);

    QLabel* lock = Ui::symbol(Symbol::lockFill, 44, NamedColor::secondary);
    v->addWidget(lock, 0, Qt::AlignHCenter);
    QLabel* title = Ui::label(QStringLiteral("Korvalo"), TextStyle::title);
    title->setFont(Theme::font(TextStyle::title, QFont::Bold));
    v->addWidget(title, 0, Qt::AlignHCenter);

    instruction_ = Ui::label(QString(), TextStyle::body, NamedColor::secondary, true);
    instruction_->setAlignment(Qt::AlignHCenter);
    v->addWidget(instruction_);

    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(L("Şifre", "Password"));
    password_->setFixedWidth(Ui::passwordWidth);
    v->addWidget(password_, 0, Qt::AlignHCenter);

    code_ = new CentredField;
    code_->setPlaceholderText(L("Kod", "Code"));
    code_->setFixedWidth(200);
    code_->setFont(Theme::fixedFont(TextStyle::title3));
    v->addWidget(code_, 0, Qt::AlignHCenter);

    message_ = Ui::label(QString(), TextStyle::callout, NamedColor::red, true);
    message_->setAlignment(Qt::AlignHCenter);
    Ui::makeSelectable(message_);
    v->addWidget(message_);

    // A damaged record's removal command, on one line of its own in a fixed-width font (the column
    // is as wide as that line needs), to be copied into a terminal whole.
    command_ = Ui::label(AppLock::removeCommand(), TextStyle::callout, std::nullopt, false);
    command_->setFont(Theme::fixedFont(TextStyle::callout));
    command_->setAlignment(Qt::AlignHCenter);
    Ui::makeSelectable(command_);
    command_->hide();
    v->addWidget(command_);
    column->setFixedWidth(std::max(column->width(), command_->sizeHint().width()));

    button_ = new QPushButton;
    Ui::makeProminent(button_);
    button_->setMinimumSize(120, 34);
    // The spinner beside the button, balanced by a space as wide on the other side so that the
    // button stays centred; it keeps its place and draws nothing while no attempt runs.
    spinner_ = new Spinner(18);
    spinner_->setSpinning(false);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    buttonRow->addStretch(1);
    balance_ = new QSpacerItem(spinner_->width() + buttonRow->spacing(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    buttonRow->addItem(balance_);
    buttonRow->addWidget(button_);
    buttonRow->addWidget(spinner_);
    buttonRow->addStretch(1);
    v->addLayout(buttonRow);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    // Return submits from the field even when it is empty: with a lock, that counts as a try.
    connect(password_, &QLineEdit::returnPressed, this, &LockScreen::submit);
    connect(code_, &QLineEdit::returnPressed, this, &LockScreen::submit);
    connect(button_, &QPushButton::clicked, this, &LockScreen::submit);
    for (QLineEdit* f : {password_, code_})
        connect(f, &QLineEdit::textChanged, this,
                [this] { button_->setEnabled(!busy_ && !field()->text().isEmpty()); });

    setMessage(QString());
    showStage();
}

QLineEdit* LockScreen::field() const
{
    return needsCode_ ? code_ : password_;
}

QString LockScreen::message() const
{
    if (!message_->isVisibleTo(this))
        return QString();
    return command_->isVisibleTo(this) ? message_->text() + QLatin1Char(' ') + command_->text() : message_->text();
}

void LockScreen::setMessage(const QString& text)
{
    QSizePolicy policy = message_->sizePolicy();
    policy.setRetainSizeWhenHidden(false);
    message_->setSizePolicy(policy);
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

void LockScreen::withdrawMessage()
{
    // Its room is kept until the answer, so that the field and the button do not move meanwhile.
    QSizePolicy policy = message_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    message_->setSizePolicy(policy);
    message_->hide();
}

void LockScreen::setChecking(bool on)
{
    if (checking_ == on)
        return;
    checking_ = on;
    showStage();
    spinner_->setSpinning(busy_ || checking_);
}

void LockScreen::checked(const AppLock::Loaded& answer)
{
    setChecking(false);
    tell(answer);
}

void LockScreen::tell(const AppLock::Loaded& loaded)
{
    if (damaged_)
        return;
    if (loaded.status == AppLock::Status::damaged)
        showDamaged();
    else if (loaded.status == AppLock::Status::unreadable && message().isEmpty())
        setMessage(AppLock::storeProblemText(loaded));
}

void LockScreen::showStage()
{
    if (damaged_)
        return;
    // Until it is known whether a lock stands, nothing to type into: only what is being done.
    button_->setVisible(!checking_);
    balance_->changeSize(checking_ ? 0 : spinner_->width() + 10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    if (layout())
        layout()->invalidate();
    if (checking_) {
        instruction_->setText(L("Kilit denetleniyor…", "Checking the lock…"));
        password_->hide();
        code_->hide();
        return;
    }
    instruction_->setText(needsCode_
                              ? L("Doğrulama uygulamandaki 6 haneli kodu yaz (ya da bir kurtarma kodu).",
                                  "Type the 6-digit code from your authenticator app (or a recovery code).")
                              : L("Devam etmek için uygulama şifreni yaz.", "Type your app password to continue."));
    password_->setVisible(!needsCode_);
    code_->setVisible(needsCode_);
    button_->setText(needsCode_ ? L("Doğrula", "Verify") : L("Aç", "Unlock"));
    button_->setEnabled(!busy_ && !field()->text().isEmpty());
    field()->setFocus();
}

void LockScreen::setBusy(bool on)
{
    busy_ = on;
    password_->setEnabled(!on);
    code_->setEnabled(!on);
    button_->setEnabled(!on && !field()->text().isEmpty());
    spinner_->setSpinning(on || checking_);
    if (!on && isVisible())
        field()->setFocus();
}

void LockScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field()->setFocus();
    // A record that does not decode opens with no password: say so at once, and how to remove it.
    // A store that cannot be read or does not answer is said at once too, before a password is
    // typed for nothing. While the window's own check runs, its answer says it (checked()): asking
    // again would wait behind it, on a stalled store as long once more.
    if (!damaged_ && !checking_)
        OffThread::run(
            this,
            [] {
                AppLock::Loaded loaded = AppLock::load();
                loaded.config.reset(); // only what stands is needed here, not the record
                return loaded;
            },
            [this](const AppLock::Loaded& loaded) { tell(loaded); }, AppLock::queue());
}

void LockScreen::showDamaged()
{
    // Nothing typed here can open it: only the way to remove the record is left on the screen.
    damaged_ = true;
    setMessage(AppLock::damagedAdvice());
    command_->show();
    instruction_->hide();
    password_->hide();
    code_->hide();
    button_->hide();
}

QLineEdit* LockScreen::focusField() const
{
    return field();
}

QString LockScreen::explain(const AppLock::Attempt& attempt, const QString& wrongText)
{
    using Kind = AppLock::Attempt::Kind;
    const QString n = QString::number(attempt.value);
    switch (attempt.kind) {
    case Kind::wrong:
        return wrongText + QLatin1Char(' ') +
               L(QStringLiteral("Beklemeye girmeden ") + n + QStringLiteral(" deneme kaldı."),
                 attempt.value == 1 ? QStringLiteral("1 attempt left before a wait.")
                                    : n + QStringLiteral(" attempts left before a wait."));
    case Kind::wait:
    case Kind::unreadable:
    case Kind::stalled:
    case Kind::damaged:
    case Kind::noStore:
    case Kind::busy:
    case Kind::unguarded: return AppLock::refusalText(attempt);
    case Kind::ok:
    case Kind::codeNeeded: break;
    }
    return {};
}

void LockScreen::submit()
{
    if (busy_ || damaged_)
        return;
    const bool code = needsCode_;
    QString typed = field()->text();
    // Nothing typed here comes back, Undo included.
    Ui::emptySecret(field());
    setBusy(true);
    // The last refusal is no answer to this attempt, which may take long (another Korvalo holding
    // the record's turn): it does not stand beside the spinner.
    withdrawMessage();
    OffThread::run(
        this,
        [code, typed = std::move(typed)]() mutable {
            AppLock::Attempt result;
            try {
                result = code ? AppLock::tryCode(typed) : AppLock::tryPassword(typed);
            } catch (...) {
                // Nothing a check can fail with may pass for a right password.
                result = AppLock::Attempt::unreadable();
            }
            Crypto::wipe(typed);
            return result;
        },
        [this, code](const AppLock::Attempt& result) {
            setBusy(false);
            answer(result, code);
        },
        AppLock::queue());
}

void LockScreen::answer(const AppLock::Attempt& result, bool code)
{
    switch (result.kind) {
    case AppLock::Attempt::Kind::ok: Q_EMIT unlocked(); return;
    case AppLock::Attempt::Kind::codeNeeded:
        needsCode_ = true;
        setMessage(QString());
        showStage();
        return;
    case AppLock::Attempt::Kind::damaged: showDamaged(); return;
    default:
        setMessage(explain(result, code ? L("Kod yanlış.", "Wrong code.") : L("Şifre yanlış.", "Wrong password.")));
        return;
    }
}
