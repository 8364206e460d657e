#include "screens/restoresheet.h"

#include "contacts/restore.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/required.h"
#include "state/model.h"
#include "state/offthread.h"
#include "widgets/pathnote.h"
#include "widgets/spinner.h"
#include "widgets/ui.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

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

// The buttons of a phase, in order, on one line at the right. Where the line is short of room (long
// counts in a long language) the buttons give up the room Ui::button adds around a label, down to
// what the style needs for it; where even that does not fit (a font much wider than the usual) the
// line breaks before the button that would cross the edge, each line standing at the right. A
// button wider than a whole line is given the line: the sheet keeps its width whatever the text.
// With `firstAtLeft` the first button stands at the left of its line, a flexible space between it
// and the others.
class ButtonLines : public QLayout {
  public:
    explicit ButtonLines(bool firstAtLeft = false) : firstAtLeft_(firstAtLeft)
    {
        setSpacing(8);
        setContentsMargins(0, 0, 0, 0);
    }
    ~ButtonLines() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        // All on one line.
        return QSize(arrange(QRect(0, 0, QWIDGETSIZE_MAX, 0), false, true), heightForWidth(QWIDGETSIZE_MAX));
    }
    QSize minimumSize() const override
    {
        int widest = 0;
        for (const QLayoutItem* item : items_)
            widest = std::max(widest, item->minimumSize().width());
        return QSize(widest, heightForWidth(widest));
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

  private:
    // An item's width as it asks and the least it takes, within `most`.
    static std::pair<QSize, int> widths(QLayoutItem* item, int most)
    {
        QSize size = item->sizeHint();
        size.setWidth(std::min(size.width(), most));
        const QWidget* w = item->widget();
        return {size, std::min(w ? w->sizeHint().width() : size.width(), size.width())};
    }

    // Lays the items out in `rect` (placing them when `place`); answers the height of the lines, or
    // with `width` the width of the widest line.
    int arrange(const QRect& rect, bool place, bool width = false) const
    {
        struct Placed {
            QLayoutItem* item;
            QSize size;
            int least;
        };
        int y = rect.y();
        int widest = 0;
        QList<Placed> line;
        int lineWidth = 0;
        int lineLeast = 0;
        int lineHeight = 0;
        const auto flush = [&] {
            if (line.isEmpty())
                return;
            // Short of room: each gives up its share of what it can spare, the last the rest.
            int over = std::max(0, lineWidth - rect.width());
            int spare = lineWidth - lineLeast;
            for (Placed& p : line) {
                const int give = spare > 0 ? int(qint64(over) * (p.size.width() - p.least) / spare) : 0;
                spare -= p.size.width() - p.least;
                over -= give;
                p.size.setWidth(p.size.width() - give);
                lineWidth -= give;
            }
            int x = rect.x() + rect.width() - lineWidth;
            for (const Placed& p : std::as_const(line)) {
                const bool left = firstAtLeft_ && p.item == items_.constFirst();
                if (place) {
                    // A button keeps a least width for its label, which here may be more than it gets.
                    if (QWidget* w = p.item->widget(); w && w->minimumWidth() > p.size.width())
                        w->setMinimumWidth(p.size.width());
                    p.item->setGeometry(
                        QRect(QPoint(left ? rect.x() : x, y + (lineHeight - p.size.height()) / 2), p.size));
                }
                x += p.size.width() + spacing();
            }
            widest = std::max(widest, lineWidth);
            y += lineHeight + spacing();
            line.clear();
            lineWidth = 0;
            lineLeast = 0;
            lineHeight = 0;
        };
        for (QLayoutItem* item : items_) {
            if (item->isEmpty())
                continue;
            const auto [size, least] = widths(item, rect.width());
            if (!line.isEmpty() && lineLeast + spacing() + least > rect.width())
                flush();
            const int gap = line.isEmpty() ? 0 : spacing();
            lineWidth += gap + size.width();
            lineLeast += gap + least;
            lineHeight = std::max(lineHeight, size.height());
            line.append({item, size, least});
        }
        flush();
        if (width)
            return widest;
        return y == rect.y() ? 0 : y - spacing() - rect.y();
    }

    QList<QLayoutItem*> items_;
    const bool firstAtLeft_;
};

} // namespace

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
    Required::services("RestoreSheet", services_.read, services_.writeTemp, services_.open);
    setObjectName(QStringLiteral("restoreSheet"));
    setWindowTitle(L("Yedekten geri yükle", "Restore from backup"));
    // 520 wide whatever the phase, the counts, the language and the font: the column inside is
    // held at its width, its texts wrap and, in a font far wider than the usual, its buttons break onto a
    // second line. As high as the
    // phase needs, within the window (Sheet::present).
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, sheetMargin);
    frame->setSizeConstraint(QLayout::SetFixedSize);
    auto* column = new QWidget;
    column->setFixedWidth(sheetWidth - 2 * sheetMargin);
    frame->addWidget(column);
    layout_ = new QVBoxLayout(column);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(14);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(Ui::symbol(Symbol::arrowUturnBackwardCircleFill, 22, NamedColor::accent), 0, Qt::AlignTop);
    QLabel* heading = wrapped(L("Yedekten geri yükle", "Restore from backup"), TextStyle::title2);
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
    const Restore::Index index = Restore::index(model_.result());
    OffThread::run(
        this,
        [read = services_.read, path = file_.path, index] {
            Phase next;
            try {
                Restore::Plan plan = Restore::plan(read(path), index);
                next.all = std::move(plan.all);
                next.damaged = plan.damaged;
                next.missing = std::move(plan.missing);
                next.refused = std::move(plan.refused);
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
    // The plan's own refusal, so that the sheet and korvalo-contacts judge alike; a plan made while
    // the load was partial stays refused.
    return model_.loadedOnce() && Restore::refusal(model_.result()).isEmpty() &&
           (phase_.kind != Phase::Kind::ready || phase_.refused.isEmpty());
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
    // Cancel at the left, the ways forward at the right.
    auto* buttons = new ButtonLines(phase_.kind == Phase::Kind::ready);

    switch (phase_.kind) {
    case Phase::Kind::working:
    case Phase::Kind::writing: {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addStretch(1);
        row->addWidget(new Spinner(16));
        row->addWidget(Ui::label(phase_.kind == Phase::Kind::working
                                     ? L("Yedek okunuyor…", "Reading the backup…")
                                     : L("Eksik kişiler hazırlanıyor…", "Preparing the missing contacts…"),
                                 TextStyle::body));
        row->addStretch(1);
        auto* frame = new QWidget;
        frame->setMinimumHeight(60);
        frame->setLayout(row);
        v->addWidget(frame);
        delete buttons; // no buttons while reading or writing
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
        // A plan refused for a partial load says why even after a later load read Contacts whole.
        const QString partial = Restore::cannotCompare(model_.result());
        if (const QString why = !partial.isEmpty() || model_.result().needsAccess ? partial : phase_.refused;
            !why.isEmpty())
            v->addWidget(wrapped(why, TextStyle::callout, NamedColor::orange, QStringLiteral("cannotCompare")));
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
            QLabel* listed = wrapped(text, TextStyle::callout, NamedColor::secondary, QStringLiteral("names"));
            // A list of names: the first line's capitals keep the marks over them.
            Ui::roomForMarks(listed);
            v->addWidget(listed);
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
        // It opens the confirmation window on the whole file.
        QPushButton* all = button(L(QStringLiteral("Tümünü aç (") + Lang::num(a) + QStringLiteral(")"),
                                    QStringLiteral("Open all (") + Lang::num(a) + QStringLiteral(")")),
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
        QPushButton* close = button(L("Kapat", "Close"), QStringLiteral("close"));
        close->setDefault(true);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(close);
        v->addLayout(buttons);
        return box;
    }
    case Phase::Kind::failed: {
        // A failure that names the backup shows its path on a line of its own.
        auto* text = new PathNote(TextStyle::body, NamedColor::red);
        text->setObjectName(QStringLiteral("failure"));
        text->setText(phase_.failure, file_.path);
        v->addWidget(text);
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
    if (all)
        return handOver(file_.path, phase_.all.size());
    // The file grows with the cards and is flushed to disk: written off the main thread.
    QList<Contact> missing = phase_.missing;
    const qsizetype count = missing.size();
    Phase writing;
    writing.kind = Phase::Kind::writing;
    setPhase(writing);
    struct Written {
        QString path;
        QString failure;
    };
    OffThread::run(
        this,
        [write = services_.writeTemp, missing = std::move(missing),
         name = QString(QStringLiteral("eksik-") + QFileInfo(file_.path).fileName())] {
            Written w;
            try {
                w.path = write(missing, name);
            } catch (const std::exception& e) {
                w.failure = describe(e);
            }
            return w;
        },
        [this, count](const Written& w) {
            if (!w.failure.isEmpty()) {
                Phase failed;
                failed.kind = Phase::Kind::failed;
                failed.failure = w.failure;
                return setPhase(failed);
            }
            handOver(w.path, count);
        });
}

void RestoreSheet::handOver(const QString& path, qsizetype count)
{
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

bool RestoreSheet::busy() const
{
    return phase_.kind == Phase::Kind::working || phase_.kind == Phase::Kind::writing;
}

void RestoreSheet::closeEvent(QCloseEvent* event)
{
    // The working and writing phases offer no way out; their work is short.
    if (busy())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void RestoreSheet::reject()
{
    if (!busy())
        QDialog::reject();
}
