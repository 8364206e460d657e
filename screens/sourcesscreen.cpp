#include "screens/sourcesscreen.h"

#include "widgets/card.h"
#include "state/model.h"
#include "widgets/symboltile.h"
#include "widgets/ui.h"
#include "backups/backupreader.h"
#include "core/dates.h"
#include "core/lang.h"
#include "core/paths.h"
#include "platform/settingslink.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using Theme::TextStyle;

namespace {

// The card that stands apart from the others: tinted with the accent colour.
class AccentCard : public QFrame {
  public:
    using QFrame::QFrame;

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::tinted(NamedColor::accent, 0.10, this));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    Theme::setTone(line, NamedColor::tertiary);
    return line;
}

QLabel* wrapped(const QString& text, TextStyle style, std::optional<NamedColor> tone, const QString& name = {})
{
    QLabel* l = Ui::wrapped(text, style, tone, name);
    Ui::makeSelectable(l);
    return l;
}

} // namespace

SourcesScreen::SourcesScreen(Model& model, SourceCard::ExportChooser chooser, QWidget* parent)
    : ScreenColumn(780, parent), model_(model), chooser_(std::move(chooser))
{
    setWindowTitle(L("Kaynaklar", "Sources"));
    connect(&model_, &Model::resultChanged, this, &SourcesScreen::rebuild);
    connect(&model_, &Model::loadingChanged, this, &SourcesScreen::updateButtons);
    rebuild();
}

void SourcesScreen::rebuild()
{
    rows_.clear();
    QVBoxLayout* v = newBody();
    const LoadResult& result = model_.result();
    v->addWidget(header());
    if (result.needsAccess)
        v->addWidget(accessSteps());
    for (const SourceStatus& source : result.sources)
        v->addWidget(new SourceCard(model_, source, chooser_));
    v->addWidget(backupsCard());
    if (!result.errors.isEmpty() && !result.needsAccess)
        v->addWidget(wrapped(result.errors.join(QLatin1Char('\n')), TextStyle::footnote, NamedColor::orange,
                             QStringLiteral("loadErrors")));
    v->addStretch(1);
    showBody();
    updateButtons();
}

QWidget* SourcesScreen::header() const
{
    const bool missing = model_.result().needsAccess;
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    QLabel* title =
        Ui::label(missing ? L("Başlamak için tek bir izin gerekiyor", "One permission is needed to get started")
                          : L("Kaynaklar", "Sources"),
                  TextStyle::largeTitle, std::nullopt, true);
    title->setFont(Theme::font(TextStyle::largeTitle, QFont::Bold));
    title->setObjectName(QStringLiteral("title"));
    v->addWidget(title);
    v->addWidget(wrapped(
        missing ? L("Uygulama, bu bilgisayarda zaten duran kayıtları okur: iPhone'dan eşitlenen rehber ve aramalar, "
                    "WhatsApp ve Mesajlar. Hiçbir veri internete gönderilmez.",
                    "The app reads records that are already on this computer: the contacts and calls synced from "
                    "your iPhone, WhatsApp and Messages. No data is sent over the internet.")
                : L("Kişilerin son iletişim tarihleri bu kaynaklardan derlenir. Hepsi bu bilgisayarda okunur; hiçbir "
                    "veri dışarı gönderilmez.",
                    "Your contacts' last contact dates are compiled from these sources. Everything is read on this "
                    "computer; no data is sent anywhere."),
        TextStyle::body, NamedColor::secondary));
    return box;
}

QWidget* SourcesScreen::accessSteps()
{
    // Here no settings page grants access: the permissions of the files themselves decide, so the
    // steps name the files and the failures the load reported for them.
    auto* card = new AccentCard;
    card->setObjectName(QStringLiteral("accessSteps"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);
    auto* headline = new QHBoxLayout;
    headline->setSpacing(6);
    headline->addWidget(Ui::symbol(Symbol::handPointRightFill, 16, NamedColor::accent));
    headline->addWidget(Ui::label(L("Okuma izni nasıl verilir", "How to grant read access"), TextStyle::headline));
    headline->addStretch(1);
    v->addLayout(headline);

    v->addWidget(wrapped(L("1.  Korvalo şu dosya ve klasörleri okur; hesabın onları okuyabilmeli:",
                           "1.  Korvalo reads these files and folders; your account must be able to read them:"),
                         TextStyle::body, std::nullopt));
    auto* places = wrapped(Paths::callDB() + QLatin1Char('\n') + Paths::addressBookDir(), TextStyle::footnote,
                           NamedColor::secondary, QStringLiteral("accessPaths"));
    places->setContentsMargins(22, 0, 0, 0);
    v->addWidget(places);
    const QStringList& errors = model_.result().errors;
    if (!errors.isEmpty()) {
        auto* refused = wrapped(errors.join(QLatin1Char('\n')), TextStyle::footnote, NamedColor::red,
                                QStringLiteral("accessErrors"));
        refused->setContentsMargins(22, 0, 0, 0);
        v->addWidget(refused);
    }
    v->addWidget(wrapped(L("2.  Bunu bu bilgisayarda dosya izinleri belirler. Okuma iznini dosya yöneticisinde ya da "
                           "chmod ile ver; Korvalo izinleri kendisi değiştirmez.",
                           "2.  On this computer their file permissions decide. Grant read permission in your file "
                           "manager or with chmod; Korvalo never changes permissions itself."),
                         TextStyle::body, std::nullopt));
    v->addWidget(
        wrapped(L("3.  Sonra Tekrar dene'ye bas.", "3.  Then click Try again."), TextStyle::body, std::nullopt));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    if (SettingsLink::available(SettingsLink::fullDisk)) {
        auto* open = Ui::button(L("Tam Disk Erişimi ayarlarını aç", "Open Full Disk Access settings"));
        connect(open, &QPushButton::clicked, this, [] { SettingsLink::open(SettingsLink::fullDisk); });
        buttons->addWidget(open);
    }
    auto* again = Ui::button(L("Tekrar dene", "Try again"));
    again->setObjectName(QStringLiteral("tryAgain"));
    connect(again, &QPushButton::clicked, &model_, [this] { model_.reload(); });
    buttons->addWidget(again);
    // The first button of the row is the prominent one.
    Ui::makeProminent(qobject_cast<QPushButton*>(buttons->itemAt(0)->widget()));
    for (int i = 0; i < buttons->count(); ++i)
        buttons->itemAt(i)->widget()->setMinimumHeight(32);
    buttons->addStretch(1);
    v->addSpacing(4);
    v->addLayout(buttons);
    return card;
}

QWidget* SourcesScreen::backupsCard()
{
    const LoadResult& result = model_.result();
    auto* card = new Card;
    card->setObjectName(QStringLiteral("backups"));
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(12);
    h->addWidget(new SymbolTile(Symbol::iphone, NamedColor::gray), 0, Qt::AlignTop);
    // Everything after the header lines up with its text, to the right of the tile.
    auto* v = new QVBoxLayout;
    v->setSpacing(8);
    h->addLayout(v, 1);
    v->addWidget(Ui::label(L("iPhone yedekleri", "iPhone backups"), TextStyle::headline));
    v->addWidget(wrapped(L("Bu bilgisayara alınmış iPhone yedeklerinden eski aramalar ve gerçek kayıt tarihleri "
                           "arşive eklenebilir. Hangi yedeğin alınacağını sen seçersin; seçmediğin yedek asla okunmaz.",
                           "Older calls and the real dates contacts were saved can be added to the archive from "
                           "iPhone backups stored on this computer. You choose which backup to import; a backup you "
                           "don't choose is never read."),
                         TextStyle::body, NamedColor::secondary));

    if (result.backups.isEmpty() && !result.needsAccess)
        v->addWidget(wrapped(
            L("Bu bilgisayarda iPhone yedeği yok. iPhone yedeği bir Mac'te Finder'la ya da bu "
              "bilgisayarda idevicebackup2 (libimobiledevice) ile alınır. Yedekler şu klasörde "
              "aranır: ",
              "There's no iPhone backup on this computer. An iPhone backup is made on a Mac with "
              "Finder, or on this computer with idevicebackup2 (libimobiledevice). Backups are looked "
              "for in this folder: ") +
                BackupReader::root() +
                L(" Yedek oraya alınınca burada Yenile'ye bas.", " Once a backup is there, click Refresh here."),
            TextStyle::body, NamedColor::secondary, QStringLiteral("noBackups")));

    for (const BackupStatus& status : result.backups) {
        v->addWidget(divider());
        v->addWidget(backupRow(status));
    }
    if (result.wrongPassword)
        v->addWidget(wrapped(L("Yedek şifresi yanlış. Bu, iPhone yedeklenirken belirlenen şifre; Apple hesabı şifresi "
                               "değil.",
                               "Wrong backup password. This is the password set when the iPhone was backed up, not "
                               "your Apple Account password."),
                             TextStyle::body, NamedColor::red, QStringLiteral("wrongPassword")));
    return card;
}

QWidget* SourcesScreen::backupRow(const BackupStatus& status)
{
    const BackupInfo& info = status.info;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("backup:") + status.folder());
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(10);

    auto* description = new QVBoxLayout;
    description->setSpacing(2);
    QLabel* device = Ui::label(info.deviceName, TextStyle::body);
    device->setFont(Theme::font(TextStyle::body, QFont::Medium));
    description->addWidget(device);
    QString when = info.date ? Lang::dateFormatter(QStringLiteral("d MMMM yyyy"), QStringLiteral("MMMM d, yyyy"))
                                   .format(Dates::toDateTime(*info.date).toLocalTime())
                             : L("tarih yok", "no date");
    if (info.encrypted)
        when += L(" · şifreli", " · encrypted");
    QLabel* date = Ui::label(when, TextStyle::footnote, NamedColor::secondary);
    date->setObjectName(QStringLiteral("date"));
    description->addWidget(date);
    h->addLayout(description, 1);

    Row controls{status, {}, {}, {}, {}};
    switch (status.state) {
    case BackupStatus::State::imported: {
        h->addWidget(Ui::symbol(Symbol::checkmarkCircleFill, 15, NamedColor::green));
        QLabel* label = Ui::label(L("Arşivde", "In the archive"), TextStyle::body, NamedColor::green);
        label->setObjectName(QStringLiteral("imported"));
        h->addWidget(label);
        break;
    }
    case BackupStatus::State::ignored: {
        QLabel* label = Ui::label(L("Yok sayılıyor", "Ignored"), TextStyle::body, NamedColor::secondary);
        label->setObjectName(QStringLiteral("ignored"));
        h->addWidget(label);
        controls.undo = Ui::button(L("Geri al", "Undo"));
        controls.undo->setObjectName(QStringLiteral("undo"));
        connect(controls.undo, &QPushButton::clicked, this, [this, status] { setIgnored(status, false); });
        h->addWidget(controls.undo);
        break;
    }
    case BackupStatus::State::pending: {
        if (info.encrypted) {
            controls.password = new QLineEdit;
            controls.password->setObjectName(QStringLiteral("password"));
            controls.password->setEchoMode(QLineEdit::Password);
            controls.password->setPlaceholderText(L("Yedek şifresi", "Backup password"));
            controls.password->setFixedWidth(150);
            controls.password->setText(passwords_.value(info.dir));
            const QString dir = info.dir;
            connect(controls.password, &QLineEdit::textChanged, this, [this, dir](const QString& text) {
                passwords_[dir] = text;
                updateButtons();
            });
            h->addWidget(controls.password);
        }
        controls.add = Ui::button(L("Arşive al", "Add to archive"));
        controls.add->setObjectName(QStringLiteral("add"));
        Ui::makeProminent(controls.add);
        connect(controls.add, &QPushButton::clicked, this, [this, status] { addToArchive(status); });
        h->addWidget(controls.add);
        controls.notMine = Ui::button(L("Benim değil", "Not mine"));
        controls.notMine->setObjectName(QStringLiteral("notMine"));
        connect(controls.notMine, &QPushButton::clicked, this, [this, status] { setIgnored(status, true); });
        h->addWidget(controls.notMine);
        break;
    }
    }
    rows_.append(controls);
    return row;
}

void SourcesScreen::updateButtons()
{
    const bool loading = model_.loading();
    for (const Row& row : rows_) {
        const bool typed = !passwords_.value(row.status.info.dir).isEmpty();
        if (row.add)
            row.add->setEnabled(!loading && (!row.status.info.encrypted || typed));
        if (row.notMine)
            row.notMine->setEnabled(!loading);
        if (row.undo)
            row.undo->setEnabled(!loading);
    }
}

void SourcesScreen::addToArchive(const BackupStatus& status)
{
    const QString dir = status.info.dir;
    const QString typed = passwords_.value(dir);
    // Cleared before the load starts: the field, its undo history and this screen keep nothing.
    passwords_[dir] = QString();
    for (const Row& row : rows_)
        if (row.password && row.status.info.dir == dir)
            row.password->setText(QString());
    model_.reload(status.folder(), status.info.encrypted ? std::optional<QString>(typed) : std::nullopt);
}

void SourcesScreen::setIgnored(const BackupStatus& status, bool ignored)
{
    model_.setBackupIgnored(status.info, ignored);
}
