#include "screens/lockscreen.h"

#include "core/lang.h"
#include "widgets/ui.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    v->addWidget(button_, 0, Qt::AlignHCenter);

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
        connect(f, &QLineEdit::textChanged, this, [this] { button_->setEnabled(!field()->text().isEmpty()); });

    setMessage(QString());
    showStage();
}

QLineEdit* LockScreen::field() const
{
    return needsCode_ ? code_ : password_;
}

QString LockScreen::message() const
{
    return command_->isVisibleTo(this) ? message_->text() + QLatin1Char(' ') + command_->text() : message_->text();
}

void LockScreen::setMessage(const QString& text)
{
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

void LockScreen::showStage()
{
    instruction_->setText(needsCode_
                              ? L("Doğrulama uygulamandaki 6 haneli kodu yaz (ya da bir kurtarma kodu).",
                                  "Type the 6-digit code from your authenticator app (or a recovery code).")
                              : L("Devam etmek için uygulama şifreni yaz.", "Type your app password to continue."));
    password_->setVisible(!needsCode_);
    code_->setVisible(needsCode_);
    button_->setText(needsCode_ ? L("Doğrula", "Verify") : L("Aç", "Unlock"));
    button_->setEnabled(!field()->text().isEmpty());
    field()->setFocus();
}

void LockScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field()->setFocus();
    // A record that does not decode opens with no password: say so at once, and how to remove it.
    if (!damaged_ && AppLock::status() == AppLock::Status::damaged)
        showDamaged();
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
    case Kind::damaged: return AppLock::refusalText(attempt);
    case Kind::ok:
    case Kind::codeNeeded: break;
    }
    return {};
}

void LockScreen::submit()
{
    if (needsCode_) {
        const QString code = code_->text();
        code_->clear();
        const AppLock::Attempt result = AppLock::tryCode(code);
        if (result.kind == AppLock::Attempt::Kind::ok) {
            Q_EMIT unlocked();
            return;
        }
        if (result.kind == AppLock::Attempt::Kind::damaged)
            return showDamaged();
        setMessage(explain(result, L("Kod yanlış.", "Wrong code.")));
        return;
    }
    const QString password = password_->text();
    password_->clear();
    const AppLock::Attempt result = AppLock::tryPassword(password);
    switch (result.kind) {
    case AppLock::Attempt::Kind::ok: Q_EMIT unlocked(); return;
    case AppLock::Attempt::Kind::codeNeeded:
        needsCode_ = true;
        setMessage(QString());
        showStage();
        return;
    case AppLock::Attempt::Kind::damaged: showDamaged(); return;
    default: setMessage(explain(result, L("Şifre yanlış.", "Wrong password."))); return;
    }
}
