/*
 * Builds the security tab of the settings window and carries out what the user asks there:
 * setting, changing and removing the app's password, two-step verification and its recovery codes.
 * The constructor lays out the cards once; after that, showing and hiding them is derived from the
 * last record read, the text in the fields and the secrets held in memory. Work on the lock record
 * goes through run(), which blocks the tab, calls AppLock on its own queue and returns the result
 * to the main thread. Results that carry a changed record pass through takeRecord(), which stores
 * it and redraws, and the model is told whether a lock stands. A two-step secret waiting for its
 * first code, and recovery codes just issued, live only in this object and are wiped when they are
 * no longer needed.
 */
#include "screens/securitysettings.h"

#include "core/crypto/crypto.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/required.h"
#include "platform/qrcode.h"
#include "state/model.h"
#include "state/offthread.h"
#include "widgets/qrcodeimage.h"
#include "widgets/settingscard.h"
#include "widgets/spinner.h"
#include "widgets/symbols.h"
#include "widgets/ui.h"

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using Theme::TextStyle;

namespace {

// Minutes, in the same order as the texts build() adds to the picker: index 0 is "Only at launch"
// (0) and index 3 is 15 minutes. The picker's index is used directly on this list, so a new choice
// has to be added at the same place in both.
const QList<int> autoLockValues = {0, 1, 5, 15};

// The auto-lock picker's entry for the stored setting (-1 for a value it does not offer).
int storedAutoLock()
{
    // A stored 5 gives index 2. A stored 10 gives -1, which leaves the picker without a selection
    // instead of showing a setting that is not in force.
    return int(autoLockValues.indexOf(Prefs::read(Prefs::autoLockMinutes)));
}

// The field has no parent yet; it gets one when build() puts it into a card's layout.
QLineEdit* passwordField(const QString& placeholder)
{
    auto* f = new QLineEdit;
    f->setEchoMode(QLineEdit::Password);
    f->setPlaceholderText(placeholder);
    return f;
}

// One width for every password field of the tab, wide enough for the longest hint (each hint says
// what its field is for): fields of different widths read as fields of different kinds.
void sameWidth(std::initializer_list<QLineEdit*> fields)
{
    // 320 is the least width. If the longest hint measures 400 pixels, each field gets a maximum
    // of 424, the extra 24 leaving room around the text. Only the maximum is set, so the fields
    // can still shrink in a narrow window.
    int width = 320;
    for (const QLineEdit* f : fields)
        width = std::max(width, f->fontMetrics().horizontalAdvance(f->placeholderText()) + 24);
    for (QLineEdit* f : fields)
        f->setMaximumWidth(width);
}

// A part of a card shown or hidden as a whole, added to the card: its column of items, opened by
// a paragraph when one is given.
QVBoxLayout* block(SettingsCard* card, QWidget*& part, const QString& intro = QString(), int spacing = 10)
{
    // The new widget is stored through the reference, so the caller's member is set here and
    // showCards() can later hide the whole part with one call. Its column layout belongs to it and
    // goes with it.
    part = new QWidget;
    card->content()->addWidget(part);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    if (!intro.isEmpty())
        column->addWidget(Ui::label(intro, TextStyle::body, std::nullopt, true));
    return column;
}

// The layout returned has no parent, so the caller must add it to another layout. The stretch at
// the end takes up the spare width and keeps the widgets together at the start of the row.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* h = new QHBoxLayout;
    h->setSpacing(8);
    for (QWidget* w : widgets)
        h->addWidget(w);
    if (stretch)
        h->addStretch(1);
    return h;
}

} // namespace

// The order matters: refresh() and the answer to reread() work on widgets that build() creates.
// The record arrives later from the lock's queue, so the first refresh() runs without one.
SecuritySettings::SecuritySettings(Model& model, Options options, QWidget* parent)
    : QWidget(parent), model_(model), options_(std::move(options))
{
    Required::services("SecuritySettings", options_.now);
    build();
    // Until the record has been read, only the lock card with its spinner.
    refresh();
    reread();
}

// The secrets are dropped first, while the child widgets that show them still exist; QWidget
// deletes the children only after this body. The queued read is given the model as its receiver
// and captures only the model, because this object will be gone when the answer comes.
SecuritySettings::~SecuritySettings()
{
    dropPending();
    dropCodes();
    // A change still running answers nobody now: the model learns whether a lock stands from a
    // read queued behind it.
    if (busy_)
        OffThread::run(
            &model_, [] { return AppLock::isEnabled(); }, [model = &model_](bool on) { model->setLockEnabled(on); },
            AppLock::queue());
}

// The actions take no argument, so the checked flag that clicked() carries is dropped by the
// connection.
QPushButton* SecuritySettings::actionButton(const QString& text, void (SecuritySettings::*action)())
{
    auto* b = Ui::button(text);
    connect(b, &QPushButton::clicked, this, action);
    return b;
}

// Runs once, from the constructor. It creates the widgets for each state of the lock side by side
// and leaves it to showCards() to choose among them, so a change of state never rebuilds the tab.
void SecuritySettings::build()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    // App lock: the state, what the lock is and is not, the result line.
    lockCard_ = new SettingsCard(L("Uygulama kilidi", "App lock"));
    SettingsCard* lockCard = lockCard_;
    statusIcon_ = Ui::symbol(Symbol::lockOpen, 16, NamedColor::secondary);
    statusText_ = Ui::label(QString(), TextStyle::body, std::nullopt, true);
    retry_ = actionButton(L("Tekrar dene", "Try again"), &SecuritySettings::reread);
    spinner_ = new Spinner(16);
    spinner_->setSpinning(false);
    // Kept as a member because showCards() moves "Lock now" into this row while the other cards
    // are hidden.
    statusRow_ = new QHBoxLayout;
    statusRow_->setSpacing(8);
    statusRow_->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusRow_->addWidget(statusText_, 1);
    statusRow_->addWidget(spinner_, 0, Qt::AlignTop);
    statusRow_->addWidget(retry_, 0, Qt::AlignTop);
    lockCard->content()->addLayout(statusRow_);
    // The command and the record's label come from the lock's own code, so the instructions
    // printed below name what that code uses.
    const QString clear = AppLock::removeCommand();
    const QString item = QLatin1Char('"') + LockStorage::recordLabel + QLatin1Char('"');
    // The lock keeps out someone who opens the app, not someone at the unlocked session, who can
    // remove it with the very command printed here.
    lockCard->content()->addWidget(SettingsCard::note(L(
        QStringLiteral("Bu kilit, bilgisayarını açık bırakıp başından kalktığında uygulamayı açan birini durdurmak "
                       "içindir. Bilgisayardaki dosyaları şifrelemez. Oturumun açıkken bilgisayarının başına geçen "
                       "herkes, şifreyi bilmeden, aşağıdaki komutla kilidi kaldırabilir. Şifreni unutursan: uygulamayı "
                       "kapat, masaüstünün parola ve anahtar yöneticisinde (örneğin Parolalar ve Anahtarlar) ") +
            item + QStringLiteral(" kaydını sil ya da uçbirimde \"") + clear +
            QStringLiteral("\" komutunu çalıştır; kilit kalkar, verilerin durur."),
        QStringLiteral("This lock stops someone who opens the app while your computer is left unlocked. It doesn't "
                       "encrypt the files on your computer. Anyone at your computer while your session is unlocked "
                       "can remove the lock without knowing the password, with the command below. If you forget the "
                       "password: quit the app and delete the ") +
            item +
            QStringLiteral(" item in your desktop's passwords and keys manager (for example Passwords and Keys), "
                           "or run \"") +
            clear + QStringLiteral("\" in a terminal; the lock is removed and your data stays."))));
    messageRow_ = new QWidget;
    auto* messageLayout = new QHBoxLayout(messageRow_);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->setSpacing(8);
    messageIcon_ = Ui::symbol(Symbol::xmarkOctagonFill, 16, NamedColor::red);
    messageText_ = Ui::label(QString(), TextStyle::body, std::nullopt, true);
    messageLayout->addWidget(messageIcon_, 0, Qt::AlignTop);
    messageLayout->addWidget(messageText_, 1);
    lockCard->content()->addWidget(messageRow_);
    // Must name the card whose layout holds messageRow_: setMessage() takes the row out of this
    // card before it puts it into another.
    messageCard_ = lockCard;
    v->addWidget(lockCard);

    // Set a password (no lock yet).
    setCard_ = new SettingsCard(L("Şifre belirle", "Set a password"));
    // The hint only announces the minimum. This tab does not measure what is typed; turnOn()
    // passes it to AppLock and shows the answer.
    const QString n = QString::number(AppLock::minLength);
    setNew1_ = passwordField(L(QStringLiteral("Yeni şifre (en az ") + n + QStringLiteral(" karakter)"),
                               QStringLiteral("New password (at least ") + n + QStringLiteral(" characters)")));
    setNew2_ = passwordField(L("Yeni şifre (tekrar)", "New password (again)"));
    turnOn_ = actionButton(L("Kilidi aç", "Turn on the lock"), &SecuritySettings::turnOn);
    Ui::makeProminent(turnOn_);
    // Without a password store, or with one that does not answer, nothing typed here could be kept:
    // said before the typing.
    noStoreLine_ = new QWidget;
    auto* noStore = new QHBoxLayout(noStoreLine_);
    noStore->setContentsMargins(0, 0, 0, 0);
    noStore->setSpacing(8);
    noStore->addWidget(Ui::symbol(Symbol::exclamationmarkTriangleFill, 16, NamedColor::orange), 0, Qt::AlignTop);
    noStoreText_ = Ui::label(AppLock::noStoreText(), TextStyle::body, std::nullopt, true);
    noStore->addWidget(noStoreText_, 1);
    setCard_->content()->addWidget(noStoreLine_);
    setCard_->content()->addWidget(setNew1_);
    setCard_->content()->addWidget(setNew2_);
    setCard_->content()->addLayout(row({turnOn_}));
    v->addWidget(setCard_);

    // Current password, the automatic lock and "Lock now".
    currentCard_ = new SettingsCard(L("Geçerli şifre", "Current password"));
    current_ = passwordField(
        L("Aşağıdaki değişiklikler için geçerli şifreni yaz", "Type your current password to make the changes below"));
    autoLock_ = new QComboBox;
    // One text for each entry of autoLockValues, in the same order.
    autoLock_->addItems({L("Yalnızca açılışta", "Only at launch"), L("1 dakika", "1 minute"),
                         L("5 dakika", "5 minutes"), L("15 dakika", "15 minutes")});
    autoLock_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    autoLock_->setCurrentIndex(storedAutoLock());
    lockNow_ = actionButton(L("Şimdi kilitle", "Lock now"), &SecuritySettings::lockNow);
    currentCard_->content()->addWidget(current_);
    autoRow_ =
        SettingsCard::labelled(L("Arka planda kalınca kilitle", "Lock after being in the background for"), autoLock_);
    autoRow_->addWidget(lockNow_);
    currentCard_->content()->addLayout(autoRow_);
    // Whether a lock stands decides where "Lock now" is offered before the record is read.
    connect(&model_, &Model::lockEnabledChanged, this, &SecuritySettings::refresh);
    v->addWidget(currentCard_);
    // activated is sent only when the user picks an entry, so the setCurrentIndex() calls here and
    // above do not write the setting again.
    connect(autoLock_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= autoLockValues.size())
            return;
        // When the setting is not saved, the picker goes back to what is stored: with 5 minutes
        // stored, a failed choice of 15 returns from index 3 to index 2.
        if (!currentCard_->saved(Prefs::write(Prefs::autoLockMinutes, autoLockValues[index])))
            autoLock_->setCurrentIndex(storedAutoLock());
    });

    // Change the password.
    changeCard_ = new SettingsCard(L("Şifreyi değiştir", "Change the password"));
    changeNew1_ = passwordField(L("Yeni şifre", "New password"));
    changeNew2_ = passwordField(L("Yeni şifre (tekrar)", "New password (again)"));
    change_ = actionButton(L("Şifreyi değiştir", "Change password"), &SecuritySettings::changePassword);
    changeCard_->content()->addWidget(changeNew1_);
    changeCard_->content()->addWidget(changeNew2_);
    changeCard_->content()->addLayout(row({change_}));
    v->addWidget(changeCard_);

    // Two-step verification: on, being set up, or not set up; then the recovery codes shown once.
    twoStepCard_ = new SettingsCard(L("2 adımlı doğrulama", "Two-step verification"));

    QVBoxLayout* on = block(twoStepCard_, twoStepOn_);
    twoStepOnText_ = Ui::label(QString(), TextStyle::body, NamedColor::green, true);
    auto* onLabel = new QHBoxLayout;
    onLabel->setSpacing(8);
    onLabel->addWidget(Ui::symbol(Symbol::checkmarkShieldFill, 16, NamedColor::green), 0, Qt::AlignTop);
    onLabel->addWidget(twoStepOnText_, 1);
    on->addLayout(onLabel);
    renew_ = actionButton(L("Kurtarma kodlarını yenile", "Make new recovery codes"), &SecuritySettings::renewCodes);
    turnOff_ = actionButton(L("2 adımlı doğrulamayı kapat", "Turn off two-step verification"),
                            &SecuritySettings::turnOffTwoStep);
    Theme::setTone(turnOff_, NamedColor::red, QPalette::ButtonText);
    on->addLayout(row({renew_, turnOff_}));

    QVBoxLayout* setUp = block(twoStepCard_, twoStepSetUp_,
                               L("1. Telefonundaki doğrulama uygulamasında (Google Authenticator, 1Password, Authy…) "
                                 "yeni hesap ekle ve bu kodu tara:",
                                 "1. In the authenticator app on your phone (Google Authenticator, 1Password, "
                                 "Authy…), add a new account and scan this code:"));
    auto* scan = new QHBoxLayout;
    scan->setSpacing(16);
    // Stays empty until setUpTwoStep() puts a QR image in it; dropPending() empties it again.
    qrSlot_ = new QVBoxLayout;
    qrSlot_->setContentsMargins(0, 0, 0, 0);
    scan->addLayout(qrSlot_);
    auto* byHand = new QVBoxLayout;
    byHand->setSpacing(6);
    byHand->addWidget(Ui::label(L("Tarayamıyorsan bu anahtarı elle gir:", "If you can't scan, enter this key by hand:"),
                                TextStyle::callout, std::nullopt, true));
    key_ = Ui::label(QString(), TextStyle::body, std::nullopt, true);
    key_->setFont(Theme::fixedFont(TextStyle::body));
    Ui::makeSelectable(key_);
    byHand->addWidget(key_);
    byHand->addWidget(SettingsCard::note(
        L("Tür: zamana dayalı (TOTP), 6 hane, 30 saniye.", "Type: time-based (TOTP), 6 digits, 30 seconds.")));
    byHand->addStretch(1);
    scan->addLayout(byHand, 1);
    setUp->addLayout(scan);
    setUp->addWidget(
        Ui::label(L("2. Uygulamanın gösterdiği 6 haneli kodu yaz:", "2. Type the 6-digit code the app shows:"),
                  TextStyle::body, std::nullopt, true));
    // A plain field, so the user can compare the digits with those on the phone. It has a fixed
    // width and therefore takes no part in sameWidth().
    confirm_ = new QLineEdit;
    confirm_->setPlaceholderText(QStringLiteral("000000"));
    confirm_->setFixedWidth(110);
    confirm_->setFont(Theme::fixedFont(TextStyle::body));
    verify_ = actionButton(L("Doğrula ve aç", "Verify and turn on"), &SecuritySettings::confirmTwoStep);
    Ui::makeProminent(verify_);
    auto* cancel = actionButton(L("Vazgeç", "Cancel"), &SecuritySettings::cancelTwoStep);
    setUp->addLayout(row({confirm_, verify_, cancel}));

    QVBoxLayout* off = block(twoStepCard_, twoStepOff_,
                             L("Şifreden sonra telefonundaki doğrulama uygulamasından 6 haneli bir kod da istenir. "
                               "İnternet gerekmez; kod bu bilgisayarda doğrulanır.",
                               "After the password, a 6-digit code from the authenticator app on your phone is also "
                               "required. No internet is needed; the code is checked on this computer."));
    setUp_ =
        actionButton(L("2 adımlı doğrulamayı kur…", "Set up two-step verification…"), &SecuritySettings::setUpTwoStep);
    off->addLayout(row({setUp_}));

    QVBoxLayout* codes = block(twoStepCard_, codesBlock_, QString(), 8);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    codes->addWidget(line);
    QLabel* codesTitle = Ui::label(
        L("Kurtarma kodların (yalnızca şimdi gösterilir)", "Your recovery codes (shown only now)"), TextStyle::callout);
    codesTitle->setFont(Theme::font(TextStyle::callout, QFont::DemiBold));
    codes->addWidget(codesTitle);
    codesText_ = Ui::label(QString(), TextStyle::body, std::nullopt, true);
    codesText_->setFont(Theme::fixedFont(TextStyle::body));
    Ui::makeSelectable(codesText_);
    codes->addWidget(codesText_);
    codes->addWidget(SettingsCard::note(
        L("Telefonuna ulaşamazsan 6 haneli kod yerine bunlardan birini yazarsın; her kod bir kez geçer. Güvenli bir "
          "yere not et.",
          "If you can't reach your phone, type one of these instead of the 6-digit code; each works once. Keep them "
          "somewhere safe.")));
    auto* copy = actionButton(L("Kopyala", "Copy"), &SecuritySettings::copyCodes);
    auto* hide = actionButton(L("Not ettim, gizle", "I've saved them, hide"), &SecuritySettings::hideCodes);
    codes->addLayout(row({copy, hide}));
    v->addWidget(twoStepCard_);

    // Remove the lock.
    removeCard_ = new SettingsCard(L("Kilidi kaldır", "Remove the lock"));
    remove_ = actionButton(L("Kilidi kaldır", "Remove the lock"), &SecuritySettings::removeLock);
    Theme::setTone(remove_, NamedColor::red, QPalette::ButtonText);
    removeCard_->content()->addLayout(row({remove_}));
    v->addWidget(removeCard_);

    sameWidth({setNew1_, setNew2_, current_, changeNew1_, changeNew2_});
    // Whether a button can be pressed depends on which fields hold text, so each edit runs
    // refresh(). confirm_ belongs here too, since the verify button waits for six digits.
    for (QLineEdit* f : {setNew1_, setNew2_, current_, changeNew1_, changeNew2_, confirm_})
        connect(f, &QLineEdit::textChanged, this, &SecuritySettings::refresh);
    setMessage(QString(), false);
}

// ---- State -------------------------------------------------------------------------------------

template <typename Work, typename Then> void SecuritySettings::run(Work&& work, Then&& then)
{
    // run() does not check busy_ itself; its callers return early when it is set. Setting it
    // before the work is queued keeps a second click from starting another operation on the same
    // fields.
    setBusy(true);
    OffThread::run(
        this, std::forward<Work>(work),
        [this, then = std::forward<Then>(then)](auto result) mutable {
            // The tab is released before the answer is handled, so the handler shows its message
            // and cards with the widgets enabled. The result is moved on, which lets a handler
            // that takes it by value move the recovery codes out of it.
            setBusy(false);
            then(std::move(result));
        },
        AppLock::queue());
}

// Turning the cards back on does not undo what showCards() decided: in Qt a child that was
// disabled on its own stays disabled when its parent is enabled again.
void SecuritySettings::setBusy(bool on)
{
    // The focus has to be read before the cards are disabled, since disabling the focused widget
    // takes the focus away. A repeated call while already busy must not replace the widget
    // remembered.
    if (on && !busy_)
        focusBeforeBusy_ = focusWidget();
    busy_ = on;
    spinner_->setSpinning(on);
    // "Lock now" and the automatic lock's picker ask nothing of the lock service (the model asks it
    // on the same queue, after this call): they stay usable while it runs.
    for (QWidget* part :
         {static_cast<QWidget*>(setCard_), static_cast<QWidget*>(current_), static_cast<QWidget*>(changeCard_),
          static_cast<QWidget*>(twoStepCard_), static_cast<QWidget*>(removeCard_)})
        part->setEnabled(!on);
    retry_->setEnabled(!on);
    // Disabling took the focus from the field or button that acted: it goes back there.
    if (!on && focusBeforeBusy_ && focusBeforeBusy_->isVisible() && focusBeforeBusy_->isEnabled())
        focusBeforeBusy_->setFocus();
}

// Replaces the whole picture of the lock at once and redraws. Unless the lock is on, a set-up in
// progress and codes still on screen have lost the lock they belong to, so both are dropped. The
// model is not told here; answer() and reread() do that afterwards.
void SecuritySettings::takeRecord(const AppLock::Loaded& loaded)
{
    read_ = true;
    status_ = loaded.status;
    config_ = loaded.config;
    unreadableReason_ = loaded.reason;
    noStore_ = loaded.noStore;
    stalled_ = loaded.stalled;
    if (status_ != AppLock::Status::on) {
        dropPending();
        dropCodes();
    }
    refresh();
}

// Derives what is shown from the members alone and changes none of the lock's state, so it can be
// called after any change, including each keystroke.
void SecuritySettings::refresh()
{
    if (read_) {
        showStatus();
    } else {
        // Only the spinner until the record has been read.
        statusIcon_->setText(QString());
        statusText_->setText(QString());
    }
    showCards();
}

void SecuritySettings::showStatus()
{
    // config_ can be empty, so it is tested before twoStep() is called on it; without it the text
    // speaks of the password alone.
    const bool twoStep = status_ == AppLock::Status::on && config_ && config_->twoStep();
    switch (status_) {
    case AppLock::Status::off:
        statusIcon_->setText(Symbols::glyph(Symbol::lockOpen));
        Theme::setTone(statusIcon_, NamedColor::secondary);
        statusText_->setText(L("Kapalı: uygulama şifresiz açılıyor.", "Off: the app opens without a password."));
        Theme::setTone(statusText_, NamedColor::secondary);
        break;
    case AppLock::Status::on:
        statusIcon_->setText(Symbols::glyph(Symbol::lockFill));
        Theme::setTone(statusIcon_, NamedColor::green);
        statusText_->setText(twoStep
                                 ? L("Açık: şifre ve 2 adımlı doğrulama.", "On: password and two-step verification.")
                                 : L("Açık: açılışta şifre sorulur.", "On: a password is asked at launch."));
        Theme::setTone(statusText_, NamedColor::green);
        break;
    case AppLock::Status::unreadable:
    case AppLock::Status::damaged:
        // Not "no lock": the record exists somewhere the tab cannot reach or read, and overwriting
        // it with a new password would be wrong. Only reading it again is offered.
        statusIcon_->setText(Symbols::glyph(Symbol::exclamationmarkTriangleFill));
        Theme::setTone(statusIcon_, NamedColor::orange);
        // The most specific cause is named first: a damaged record, then a store that gave no
        // answer, then one that is not running. What remains gets the general advice, with the
        // reason in brackets after it when there is one.
        if (status_ == AppLock::Status::damaged)
            statusText_->setText(AppLock::damagedText());
        else if (stalled_)
            statusText_->setText(AppLock::stalledText());
        else if (noStore_)
            statusText_->setText(AppLock::storeNotRunningText());
        else
            statusText_->setText(AppLock::unreadableAdvice() + (unreadableReason_.isEmpty()
                                                                    ? QString()
                                                                    : QStringLiteral(" (") + unreadableReason_ + u')'));
        Theme::setTone(statusText_, NamedColor::orange);
        break;
    }
}

void SecuritySettings::showCards()
{
    // Includes config_ because the code below reads the recovery codes and the two-step state from
    // it. Each use of config_ here depends on this flag or on twoStep, which is derived from it.
    const bool on = read_ && status_ == AppLock::Status::on && config_;
    const bool twoStep = on && config_->twoStep();
    // No store, or one that gave no answer: nothing can be stored now.
    const bool noStore = status_ == AppLock::Status::off && (noStore_ || stalled_);
    // Reading again is offered where a second attempt may give another result: the record could
    // not be read or is damaged, or the lock is off but the store cannot be used.
    retry_->setVisible(read_ &&
                       (status_ == AppLock::Status::unreadable || status_ == AppLock::Status::damaged || noStore));

    // Offered only when the record was read and says there is no lock. An unreadable or damaged
    // record shows neither this card nor the ones for a standing lock.
    setCard_->setVisible(read_ && status_ == AppLock::Status::off);
    noStoreLine_->setVisible(noStore);
    noStoreText_->setText(stalled_ ? AppLock::stalledText() : AppLock::noStoreText());
    setNew1_->setEnabled(!noStore);
    setNew2_->setEnabled(!noStore);
    turnOn_->setEnabled(!noStore && !setNew1_->text().isEmpty() && !setNew2_->text().isEmpty());
    for (QWidget* card : {static_cast<QWidget*>(currentCard_), static_cast<QWidget*>(changeCard_),
                          static_cast<QWidget*>(twoStepCard_), static_cast<QWidget*>(removeCard_)})
        card->setVisible(on);
    // While the record is being read, or could not be, a lock known to stand can still be locked
    // at once: "Lock now" stands beside the lock's state then, and in the current-password card
    // otherwise.
    const bool early = !on && model_.lockEnabled() && (!read_ || status_ == AppLock::Status::unreadable);
    QHBoxLayout* place = early ? statusRow_ : autoRow_;
    // The button is moved only when it is not yet in the right row. This method runs on each
    // keystroke, and moving the button every time would rebuild the layout for nothing.
    if (place->indexOf(lockNow_) < 0) {
        (early ? autoRow_ : statusRow_)->removeWidget(lockNow_);
        place->addWidget(lockNow_, 0, early ? Qt::AlignTop : Qt::Alignment());
    }
    lockNow_->setVisible(on || early);
    // Only asks whether something was typed; whether the password is right is decided by AppLock
    // when an action runs.
    const bool haveCurrent = !current_->text().isEmpty();
    change_->setEnabled(haveCurrent && !changeNew1_->text().isEmpty() && !changeNew2_->text().isEmpty());
    remove_->setEnabled(haveCurrent);

    // While the lock is on, exactly one of these three parts is visible: twoStep chooses the
    // first, and settingUp() decides between the other two. Otherwise none of them is.
    twoStepOn_->setVisible(twoStep);
    twoStepSetUp_->setVisible(on && !twoStep && settingUp());
    twoStepOff_->setVisible(on && !twoStep && !settingUp());
    if (twoStep) {
        // Counts the codes still in the record, so with 7 entries left the line ends in "Recovery
        // codes left: 7."
        const QString left = QString::number(config_->recovery.size());
        twoStepOnText_->setText(
            L(QStringLiteral(
                  "Açık. Şifreden sonra doğrulama uygulamasındaki 6 haneli kod sorulur. Kalan kurtarma kodu: ") +
                  left + u'.',
              QStringLiteral("On. After the password, the 6-digit code from your authenticator app is asked. Recovery "
                             "codes left: ") +
                  left + u'.'));
    }
    renew_->setEnabled(haveCurrent);
    turnOff_->setEnabled(haveCurrent);
    setUp_->setEnabled(haveCurrent);
    // The length is taken from what numerals() returns, not from the raw text of the field.
    verify_->setEnabled(AppLock::numerals(confirm_->text()).size() == 6);
    codesBlock_->setVisible(on && !shownCodes_.isEmpty());
}

// Asks whether the row would be visible within this tab. isVisible() would also be false whenever
// the tab itself is not on screen, and the message would seem to be gone.
QString SecuritySettings::message() const
{
    return messageRow_->isVisibleTo(this) ? messageText_->text() : QString();
}

// An empty text hides the line, and this is how a finished action clears the previous message. The
// same row is moved from card to card, so there is at most one message at a time.
void SecuritySettings::setMessage(const QString& text, bool error, SettingsCard* card, QWidget* field)
{
    isError_ = !text.isEmpty() && error;
    messageText_->setText(text);
    messageIcon_->setText(Symbols::glyph(error ? Symbol::xmarkOctagonFill : Symbol::checkmarkCircleFill));
    Theme::setTone(messageIcon_, error ? NamedColor::red : NamedColor::green);
    // The line stands right under the field it is about, or else at the end of the card whose
    // fields or buttons brought it (the first card when that one is hidden), and is scrolled into
    // view: the tab can be taller than the window.
    if (!card || !card->isVisibleTo(this))
        card = lockCard_;
    // Taken out before the position is looked up. If the row stood above the field in the same
    // card, an index read first would be one too high after the removal.
    messageCard_->content()->removeWidget(messageRow_);
    // A field at index 2 puts the row at index 3, right below it. Without a field, or with one
    // that is not directly in this card's layout, the -1 passed to insertWidget() appends the row
    // at the end.
    const int under = field ? card->content()->indexOf(field) : -1;
    card->content()->insertWidget(under < 0 ? -1 : under + 1, messageRow_);
    messageCard_ = card;
    messageRow_->setVisible(!text.isEmpty());
    // The scrolling waits for the event loop because callers may still call refresh() or
    // showCodes() after this and change the height of the cards. The timer is bound to this
    // object, so it does nothing once the tab is deleted.
    if (!text.isEmpty())
        QTimer::singleShot(0, this, [this] { revealMessage(); });
}

void SecuritySettings::revealMessage()
{
    // The message may have been cleared, or the tab hidden, between the call that started the
    // timer and now.
    if (!messageRow_->isVisible())
        return;
    QScrollArea* area = nullptr;
    // The tab does not know what contains it, so it looks upwards for the nearest scroll area;
    // without one there is nothing to scroll.
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget())
        return;
    // The column grows to hold a line just shown only once its posted layout requests have run;
    // scrolling before that stops at the column's old end, with the line on the window's edge.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The line and the rest of its card below it, with a margin; when they do not fit, the line.
    const int margin = 16;
    QWidget* column = area->widget();
    const int top = messageRow_->mapTo(column, QPoint(0, 0)).y() - margin;
    const int bottom = messageCard_->mapTo(column, QPoint(0, messageCard_->height())).y() + margin;
    QScrollBar* bar = area->verticalScrollBar();
    int value = bar->value();
    // First scrolls down far enough for the card's end, then back up if that would push the line
    // out at the top. With a viewport of 400, top 584 and bottom 916, a bar at 0 moves to 516.
    // With bottom 1216 the first step gives 816 and the second brings it back to 584, where the
    // line is the first thing shown.
    value = std::max(value, bottom - area->viewport()->height());
    value = std::min(value, top);
    bar->setValue(value);
}

// Gives the key in the grouped form shown to the user, and an empty string when no set-up is in
// progress.
QString SecuritySettings::shownKey() const
{
    return settingUp() ? key_->text() : QString();
}

QWidget* SecuritySettings::twoStepCard() const
{
    return twoStepCard_;
}

// The password fields exist twice, in the card that sets a first password and in the one that
// changes it. The change card's field is returned only while the lock is on; for any other status
// it is the set card's field, even if that card is hidden.
QLineEdit* SecuritySettings::newField() const
{
    return status_ == AppLock::Status::on ? changeNew1_ : setNew1_;
}

QLineEdit* SecuritySettings::repeatField() const
{
    return status_ == AppLock::Status::on ? changeNew2_ : setNew2_;
}

// Ends a set-up by removing the secret and the widgets that display it. It does not redraw the
// cards, so callers that need the set-up part hidden call refresh() or takeRecord() afterwards.
void SecuritySettings::dropPending()
{
    Crypto::wipe(pendingSecret_);
    pendingSecret_.clear();
    // takeAt() only detaches the item and leaves its widget alive, so the image is deleted as
    // well. The widget has to be fetched through the item before the item goes.
    while (QLayoutItem* item = qrSlot_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    key_->setText(QString());
    Ui::emptySecret(confirm_);
}

void SecuritySettings::dropCodes()
{
    // Goes through the list by reference so that the wipe reaches the strings held in the list,
    // not copies of them.
    for (QString& code : shownCodes_)
        Crypto::wipe(code);
    shownCodes_.clear();
    codesText_->setText(QString());
}

// Wipes the previous codes before it takes the new ones. The block around the text becomes visible
// only in showCards(), so the callers follow this with refresh().
void SecuritySettings::showCodes(QStringList codes)
{
    dropCodes();
    shownCodes_ = std::move(codes);
    codesText_->setText(shownCodes_.join(QStringLiteral("   ")));
}

// Covers the password fields only; the six-digit code belongs to the set-up and is emptied by
// dropPending().
void SecuritySettings::clearPasswords()
{
    for (QLineEdit* f : {setNew1_, setNew2_, current_, changeNew1_, changeNew2_})
        Ui::emptySecret(f);
}

// ---- Answers of the lock service -----------------------------------------------------------------

void SecuritySettings::answer(const AppLock::Change& change, SettingsCard* card)
{
    if (change.lock.status != status_ || change.lock.config != config_) {
        // Reached only when the answer carries a different status or configuration, so a refusal
        // that changed nothing leaves the cards alone. A status other than off counts as a
        // standing lock for the model, including a record that cannot be read.
        takeRecord(change.lock);
        model_.setLockEnabled(status_ != AppLock::Status::off);
    }
    // What the current password caused is said beside it; the rest beside the action's own fields.
    const bool aboutCurrent = change.cause == AppLock::Change::Cause::current;
    // A rejected current password is reported right under current_, even if the button pressed was
    // in the card for removing the lock. Other results go to the end of the card the action passed
    // in.
    setMessage(change.message, !change.done, aboutCurrent ? currentCard_ : card, aboutCurrent ? current_ : nullptr);
}

// Used for the first read as well as for "Try again". It also clears the message, since the result
// of an earlier action may not fit the record just read.
void SecuritySettings::reread()
{
    if (busy_)
        return;
    run([] { return AppLock::load(); },
        [this](const AppLock::Loaded& loaded) {
            takeRecord(loaded);
            model_.setLockEnabled(status_ != AppLock::Status::off);
            setMessage(QString(), false);
        });
}

// ---- Actions -----------------------------------------------------------------------------------

namespace {

// The text of a field, handed to the lock's queue and wiped there once the call that needs it has
// returned.
struct Typed {
    explicit Typed(const QLineEdit* field) : text(field->text()) {}
    // Move-only, so that passing the closure along does not leave further copies of the password
    // behind. A closure that holds a Typed cannot be copied either, which means whatever carries
    // it to the queue has to move it.
    Typed(const Typed&) = delete;
    Typed(Typed&&) = default;
    Typed& operator=(const Typed&) = delete;
    Typed& operator=(Typed&&) = default;
    // Also runs for objects that were moved from; their text has gone to the new owner, so there
    // is nothing left in them to wipe.
    ~Typed() { Crypto::wipe(text); }
    QString text;
};

} // namespace

void SecuritySettings::turnOn()
{
    if (busy_)
        return;
    // The fields are read here, on the main thread, because widgets must not be touched from the
    // queue. The work receives only values and uses nothing of this object.
    run([password = Typed(setNew1_), repeated = Typed(setNew2_),
         rounds = options_.rounds] { return AppLock::enable(password.text, repeated.text, rounds); },
        [this](const AppLock::Change& change) {
            if (change.done)
                clearPasswords();
            // Once the lock is on, takeRecord() has already hidden this card, so setMessage() puts
            // the success line in the lock card. After a failure that leaves the card visible, the
            // line stays beside the fields, which keep their text for another try.
            answer(change, setCard_);
        });
}

// The time is taken when the user clicks, not when the queue reaches the work. As with the other
// password actions, the fields are emptied only after success, so a refused change can be
// corrected without typing everything again.
void SecuritySettings::changePassword()
{
    if (busy_)
        return;
    run(
        [current = Typed(current_), password = Typed(changeNew1_), repeated = Typed(changeNew2_), now = options_.now(),
         rounds = options_.rounds] {
            return AppLock::changePassword(current.text, password.text, repeated.text, now, rounds);
        },
        [this](const AppLock::Change& change) {
            if (change.done)
                clearPasswords();
            answer(change, changeCard_);
        });
}

void SecuritySettings::removeLock()
{
    if (busy_)
        return;
    run([current = Typed(current_), now = options_.now()] { return AppLock::remove(current.text, now); },
        [this](const AppLock::Change& change) {
            if (change.done) {
                Ui::emptySecret(current_);
                dropPending();
                dropCodes();
            }
            // After a removal this card is hidden, so the message appears in the lock card, which
            // stays visible for each status.
            answer(change, removeCard_);
        });
}

// Goes straight to the model and not through run(), so it does not check busy_ and works while
// another operation is under way.
void SecuritySettings::lockNow()
{
    model_.lock();
}

// Only has the current password checked and prepares a secret; two-step verification is not turned
// on until confirmTwoStep() succeeds. The current password stays in its field meanwhile.
void SecuritySettings::setUpTwoStep()
{
    if (busy_)
        return;
    run([current = Typed(current_), now = options_.now()] { return AppLock::authorizeChange(current.text, now); },
        [this](const AppLock::Change& change) {
            if (!change.done) {
                answer(change, twoStepCard_);
                return;
            }
            try {
                // A leftover set-up is removed first, otherwise the new QR image would be added
                // next to the old one.
                dropPending();
                pendingSecret_ = AppLock::newSecret();
            } catch (const KorvaloError& e) {
                setMessage(e.description(), true, twoStepCard_);
                return;
            }
            // The secret passes through several text forms on its way to the screen. Each local
            // form is wiped as soon as the next step no longer needs it: the URI after its
            // conversion to bytes, and the bytes after the QR code is made.
            QString base32 = AppLock::base32(pendingSecret_);
            key_->setText(AppLock::grouped(base32));
            Crypto::wipe(base32);
            QString uri = AppLock::otpauthURL(pendingSecret_);
            QByteArray bytes = uri.toUtf8();
            Crypto::wipe(uri);
            // When no QR code can be made, the slot stays empty and the set-up goes on; the key in
            // key_ can still be typed by hand.
            if (std::optional<QRCode::Matrix> matrix = QRCode::encode(bytes))
                qrSlot_->addWidget(new QrCodeImage(std::move(*matrix)), 0, Qt::AlignTop);
            Crypto::wipe(bytes);
            // On success answer() is not called, so the configuration that came back with the
            // check is kept here. Later answers are compared with it.
            config_ = change.lock.config;
            setMessage(QString(), false);
            refresh();
        });
}

// Works only during a set-up, since the code is checked against the pending secret. That secret is
// passed to the work by value.
void SecuritySettings::confirmTwoStep()
{
    if (busy_ || !settingUp())
        return;
    run([secret = pendingSecret_, typed = Typed(confirm_),
         now = options_.now()] { return AppLock::enableTwoStep(secret, typed.text, now); },
        [this](AppLock::Change change) {
            // When nothing was stored the set-up stays open with the same secret.
            if (change.done) {
                clearPasswords();
                dropPending();
            }
            // Comes before showCodes() because takeRecord() can drop the codes on display; in the
            // other order it could remove those just issued.
            answer(change, twoStepCard_);
            if (!change.codes.isEmpty())
                showCodes(std::move(change.codes));
            // Needed even if answer() has already redrawn: the codes were added after that, and
            // their block appears only when showCards() runs again.
            refresh();
        });
}

// Nothing has been stored at this point, so forgetting the pending secret is enough. There is no
// check of busy_ because the button sits in a card that is disabled during an operation.
void SecuritySettings::cancelTwoStep()
{
    dropPending();
    refresh();
}

void SecuritySettings::renewCodes()
{
    if (busy_)
        return;
    run([current = Typed(current_), now = options_.now()] { return AppLock::replaceRecoveryCodes(current.text, now); },
        [this](AppLock::Change change) {
            if (change.done)
                clearPasswords();
            // The record is updated before the new codes are shown, and showCodes() then wipes any
            // older set still on screen, so two sets are never shown together.
            answer(change, twoStepCard_);
            if (!change.codes.isEmpty())
                showCodes(std::move(change.codes));
            refresh();
        });
}

void SecuritySettings::turnOffTwoStep()
{
    if (busy_)
        return;
    run([current = Typed(current_), now = options_.now()] { return AppLock::disableTwoStep(current.text, now); },
        [this](const AppLock::Change& change) {
            if (change.done) {
                clearPasswords();
                // Turning off the second step leaves the password lock on, and takeRecord() keeps
                // displayed codes while the lock is on. They have no use without the second step,
                // so they are dropped here.
                dropCodes();
            }
            answer(change, twoStepCard_);
            refresh();
        });
}

void SecuritySettings::copyCodes()
{
    QGuiApplication::clipboard()->clear();
    // One code per line, unlike the label, which separates them with spaces. The text comes from
    // shownCodes_, so it is empty after dropCodes().
    QGuiApplication::clipboard()->setText(shownCodes_.join(u'\n'));
}

// The codes cannot be brought back to the screen after this, because their only copy in this tab
// is wiped; renewCodes() issues a new set.
void SecuritySettings::hideCodes()
{
    dropCodes();
    refresh();
}
