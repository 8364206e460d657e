#include "screens/restoresheet.h"

#include "contacts/restore.h"
#include "core/errors.h"
#include "core/lang.h"
#include "state/model.h"
#include "state/offthread.h"
#include "widgets/spinner.h"
#include "widgets/ui.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

using Theme::TextStyle;

namespace {

using Ui::wrapped;

constexpr int sheetWidth = 520;
constexpr int sheetMargin = 22;

QPushButton* button(const QString& text, const QString& name)
{
    QPushButton* b = Ui::button(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

RestoreSheet::Services RestoreSheet::Services::real()
{
    Services s;
    s.read = [](const QString& path) { return Restore::read(path); };
    s.writeTemp = [](const QList<Contact>& cards, const QString& name) { return Restore::writeTemp(cards, name); };
    s.open = [](const QString& path) {
        // Our own add-contacts window, whichever program the desktop gives vCard files to.
        return QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                       {QStringLiteral("--add-contacts"), path});
    };
    return s;
}

QString RestoreSheet::listedName(const Contact& card)
{
    const QString name = Restore::name(card);
    if (!name.isEmpty())
        return name;
    if (!card.phoneNumbers.isEmpty() && !card.phoneNumbers.first().value.isEmpty())
        return card.phoneNumbers.first().value;
    return QStringLiteral("?");
}

RestoreSheet::RestoreSheet(Model& model, const BackupFile& file, Services services, QWidget* parent)
    : QDialog(parent), model_(model), file_(file), services_(std::move(services))
{
    setObjectName(QStringLiteral("restoreSheet"));
    setWindowTitle(L("Yedekten geri yükle", "Restore from backup"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, sheetMargin);
    layout_->setSpacing(14);
    // 520 wide whatever the phase (a short failure too) unless its buttons need more; as high as the
    // phase needs, within the window (Sheet::present).
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    layout_->addStrut(sheetWidth - 2 * sheetMargin);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(Ui::symbol(Symbol::arrowUturnBackwardCircleFill, 22, NamedColor::accent));
    QLabel* heading = Ui::label(L("Yedekten geri yükle", "Restore from backup"), TextStyle::title2);
    heading->setFont(Theme::font(TextStyle::title2, QFont::DemiBold));
    title->addWidget(heading, 1);
    layout_->addLayout(title);
    static const Lang::DateFormatter format =
        Lang::dateFormatter(QStringLiteral("d MMMM yyyy, HH:mm"), QStringLiteral("MMMM d, yyyy 'at' h:mm a"));
    const QString date = format.format(Dates::toDateTime(file_.date).toLocalTime());
    layout_->addWidget(
        wrapped(L("Yedek: ", "Backup: ") + date, TextStyle::body, NamedColor::secondary, QStringLiteral("date")));

    setPhase({});
    // A load changes only whether the ready phase can compare with Contacts.
    connect(&model_, &Model::resultChanged, this, [this] {
        if (phase_.kind == Phase::Kind::ready && comparing() != shownComparing_)
            setPhase(phase_);
    });

    // The comparison is worked out once, against the people published now.
    const Restore::Index index = Restore::index(model_.result().people);
    OffThread::run(
        this,
        [read = services_.read, path = file_.path, index] {
            Phase next;
            try {
                Restore::Plan plan = Restore::plan(read(path), index);
                next.all = std::move(plan.all);
                next.damaged = plan.damaged;
                next.missing = std::move(plan.missing);
                next.kind = Phase::Kind::ready;
            } catch (const std::exception& e) {
                next.kind = Phase::Kind::failed;
                next.failure = L("Yedek okunamadı: ", "Couldn't read the backup: ") + describe(e);
            }
            return next;
        },
        [this](const Phase& next) { setPhase(next); });
}

bool RestoreSheet::comparing() const
{
    return !model_.result().needsAccess && model_.loadedOnce();
}

void RestoreSheet::setPhase(Phase phase)
{
    phase_ = std::move(phase);
    shownComparing_ = comparing();
    Ui::replace(layout_, body_, content());
}

QWidget* RestoreSheet::content()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);

    switch (phase_.kind) {
    case Phase::Kind::working: {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addStretch(1);
        row->addWidget(new Spinner(16));
        row->addWidget(Ui::label(L("Yedek okunuyor…", "Reading the backup…"), TextStyle::body));
        row->addStretch(1);
        auto* frame = new QWidget;
        frame->setMinimumHeight(60);
        frame->setLayout(row);
        v->addWidget(frame);
        delete buttons; // no buttons while reading
        return box;
    }
    case Phase::Kind::ready: {
        const qsizetype a = phase_.all.size();
        const qsizetype m = phase_.missing.size();
        const bool compare = comparing();
        QString tr = QStringLiteral("Bu yedekte ") + Lang::num(a) + QStringLiteral(" kişi var.");
        QString en = QStringLiteral("This backup has ") +
                     enCount(a, QStringLiteral("contact"), QStringLiteral("contacts")) + QStringLiteral(".");
        if (compare) {
            tr += QStringLiteral(" ") + Lang::num(m) + QStringLiteral(" tanesi şu an rehberinde yok.");
            en += QStringLiteral(" ") + Lang::num(m) + QStringLiteral(" of them ") +
                  (m == 1 ? QStringLiteral("is") : QStringLiteral("are")) +
                  QStringLiteral(" not in your Contacts right now.");
        }
        v->addWidget(wrapped(L(tr, en), TextStyle::headline, std::nullopt, QStringLiteral("headline")));
        if (phase_.damaged > 0)
            v->addWidget(wrapped(VCard::damagedText(phase_.damaged), TextStyle::callout, NamedColor::orange,
                                 QStringLiteral("damaged")));
        if (compare && m > 0) {
            QStringList names;
            for (qsizetype i = 0; i < m && i < 8; ++i)
                names.append(listedName(phase_.missing[i]));
            QString text = names.join(QStringLiteral(", "));
            if (m > 8)
                text += QStringLiteral("…");
            v->addWidget(wrapped(text, TextStyle::callout, NamedColor::secondary, QStringLiteral("names")));
        }
        v->addWidget(wrapped(L("Geri yüklemeyi ayrı bir onay penceresi yapar: açılır, eklenecek kişileri gösterir ve "
                               "senden onay ister. Sen onaylamadan rehbere hiçbir şey yazılmaz. Ekledikten sonra "
                               "burada Yenile'ye bas.",
                               "A separate confirmation window does the restoring: it opens, shows the contacts that "
                               "will be added and asks you to confirm. Nothing is written to your Contacts until you "
                               "confirm. After adding, click Refresh here."),
                             TextStyle::callout, NamedColor::secondary));
        QPushButton* cancel = button(L("Vazgeç", "Cancel"), QStringLiteral("cancel"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton* all = button(L(QStringLiteral("Tümünü onaya gönder (") + Lang::num(a) + QStringLiteral(")"),
                                    QStringLiteral("Send all for confirmation (") + Lang::num(a) + QStringLiteral(")")),
                                  QStringLiteral("openAll"));
        connect(all, &QPushButton::clicked, this, [this] { open(true); });
        QList<QPushButton*> actions{all};
        if (compare) {
            QPushButton* missing =
                button(L(QStringLiteral("Eksik ") + Lang::num(m) + QStringLiteral(" kişiyi geri yükle"),
                         QStringLiteral("Restore ") + Lang::num(m) + QStringLiteral(" missing")),
                       QStringLiteral("restoreMissing"));
            Ui::makeProminent(missing);
            missing->setEnabled(m > 0);
            connect(missing, &QPushButton::clicked, this, [this] { open(false); });
            actions.append(missing);
        }
        // One row, Cancel first as in the other sheets: the sheet is widened to hold them when the
        // labels are long (English, large counts), which the window's least width always allows.
        buttons->addStretch(1);
        buttons->addWidget(cancel);
        for (QPushButton* b : actions)
            buttons->addWidget(b);
        v->addLayout(buttons);
        return box;
    }
    case Phase::Kind::opened: {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(Ui::symbol(Symbol::checkmarkCircleFill, 16, NamedColor::green), 0, Qt::AlignTop);
        const qsizetype n = phase_.opened;
        row->addWidget(
            wrapped(L(Lang::num(n) + QStringLiteral(" kişi onay penceresine verildi. Eklemeyi orada onayla, sonra "
                                                    "burada Yenile'ye bas."),
                      enCount(n, QStringLiteral("contact was"), QStringLiteral("contacts were")) +
                          QStringLiteral(" handed to the confirmation window. Confirm there, then click Refresh "
                                         "here.")),
                    TextStyle::body, NamedColor::green, QStringLiteral("opened")),
            1);
        v->addLayout(row);
        buttons->addStretch(1);
        QPushButton* close = button(L("Kapat", "Close"), QStringLiteral("close"));
        close->setDefault(true);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(close);
        v->addLayout(buttons);
        return box;
    }
    case Phase::Kind::failed: {
        QLabel* text = wrapped(phase_.failure, TextStyle::body, NamedColor::red, QStringLiteral("failure"));
        Ui::makeSelectable(text);
        v->addWidget(text);
        buttons->addStretch(1);
        QPushButton* close = button(L("Kapat", "Close"), QStringLiteral("close"));
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(close);
        v->addLayout(buttons);
        return box;
    }
    }
    return box;
}

void RestoreSheet::open(bool all)
{
    if (phase_.kind != Phase::Kind::ready)
        return;
    QString path = file_.path;
    qsizetype count = phase_.all.size();
    if (!all) {
        count = phase_.missing.size();
        try {
            path = services_.writeTemp(phase_.missing, QStringLiteral("eksik-") + QFileInfo(file_.path).fileName());
        } catch (const std::exception& e) {
            Phase failed;
            failed.kind = Phase::Kind::failed;
            failed.failure = describe(e);
            return setPhase(failed);
        }
    }
    Phase next;
    if (services_.open(path)) {
        next.kind = Phase::Kind::opened;
        next.opened = count;
    } else {
        next.kind = Phase::Kind::failed;
        next.failure = L("Onay penceresi açılamadı.", "The confirmation window couldn't be opened.");
    }
    setPhase(next);
}

void RestoreSheet::closeEvent(QCloseEvent* event)
{
    // The working phase offers no way out; its read is short.
    if (phase_.kind == Phase::Kind::working)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void RestoreSheet::reject()
{
    if (phase_.kind != Phase::Kind::working)
        QDialog::reject();
}
