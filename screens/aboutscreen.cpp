/*
 * Builds the About pane once, in the constructor: a title above a column that holds the app
 * header, the description, the terms card and, if there are projects, a card for each. The
 * file-local helpers return widgets without a parent, and the layout they are added to takes
 * ownership. After construction only clicks do anything: a project link calls a copy of
 * services.open, and the two legal buttons go through read(), which shows the text in a sheet.
 */
#include "screens/aboutscreen.h"

#include "core/lang.h"
#include "core/required.h"
#include "screens/legal.h"
#include "screens/legalviewer.h"
#include "widgets/avatar.h"
#include "widgets/card.h"
#include "widgets/screencolumn.h"
#include "widgets/sheet.h"
#include "widgets/ui.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using Theme::TextStyle;

namespace {

// The status of a product: small semibold text on a capsule of the same colour.
class Capsule : public QLabel {
  public:
    Capsule(const QString& text, NamedColor color) : QLabel(text), color_(color)
    {
        setFont(Theme::font(TextStyle::caption, QFont::DemiBold));
        setContentsMargins(7, 1, 7, 1);
        Theme::setTone(this, color);
        // Fixed in both directions keeps the label at its size hint. The background fills the
        // whole rect, so a capsule stretched by its layout would become a long bar.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The fill is worked out from the named colour at every paint, which is why color_ is kept
        // and not a finished brush.
        p.setBrush(Colors::tinted(color_, 0.18, this));
        const QRectF r(rect());
        // A radius of half the height makes the ends semicircles: a label 20 pixels high gets a
        // radius of 10.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // QLabel::paintEvent opens its own painter on this widget, and Qt allows only one active
        // painter per device, so this one must end first. The text is then drawn over the fill.
        p.end();
        QLabel::paintEvent(event);
    }

  private:
    NamedColor color_;
};

QWidget* header()
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    auto* icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().pixmap(92, 92));
    // The pixmap can come back smaller than asked, or null when no window icon is set. The fixed
    // size keeps the text beside it in the same place either way.
    icon->setFixedSize(92, 92);
    h->addWidget(icon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    // Together with the stretch after the last line, this centres the text vertically against the
    // icon.
    lines->addStretch(1);
    QLabel* name = Ui::label(QStringLiteral("Korvalo"), TextStyle::largeTitle);
    name->setFont(Theme::font(TextStyle::largeTitle, QFont::Bold));
    lines->addWidget(name);
    lines->addWidget(Ui::label(L("Kiminle en son ne zaman konuştun?", "Who did you last talk to, and when?"),
                               TextStyle::title3, NamedColor::secondary, true));
    lines->addWidget(
        Ui::label(L("Sürüm ", "Version ") + AboutScreen::version(), TextStyle::caption, NamedColor::tertiary));
    lines->addStretch(1);
    h->addLayout(lines, 1);
    return row;
}

// Hands back two things: the card as the result, and its layout through the reference, overwriting
// whatever pointer the caller passed. The card owns the layout, so callers only fill it and may
// change its spacing, as projectCard does.
Card* card(QBoxLayout*& layout, QBoxLayout::Direction direction = QBoxLayout::TopToBottom)
{
    auto* c = new Card;
    layout = new QBoxLayout(direction, c);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    return c;
}

QWidget* description()
{
    QBoxLayout* v = nullptr;
    Card* c = card(v);
    v->addWidget(Ui::label(
        L("Rehberindeki her kişi için aramalar, WhatsApp, Mesajlar ve Telegram üzerinden son iletişim tarihini tek "
          "listede gösterir; uzun süredir iletişim kurmadığın numaraları bulup rehberini sadeleştirmene yardım eder.",
          "Shows the last contact date for everyone in your Contacts across calls, WhatsApp, Messages and Telegram in "
          "a "
          "single list, and helps you tidy up your Contacts by finding the numbers you haven't been in touch with for "
          "a "
          "long time."),
        TextStyle::body, std::nullopt, true));
    auto* privacy = new QHBoxLayout;
    privacy->setSpacing(8);
    // Top alignment keeps the symbol beside the first line when the text wraps.
    privacy->addWidget(Ui::symbol(Symbol::lockShieldFill, 16, NamedColor::secondary), 0, Qt::AlignTop);
    privacy->addWidget(Ui::label(L("Bütün kayıtlar bu bilgisayarda okunur. Uygulamanın hesabı, sunucusu ya da internet "
                                   "bağlantısı yoktur.",
                                   "All records are read on this computer. The app has no account, no server and no "
                                   "internet connection."),
                                 TextStyle::body, NamedColor::secondary, true),
                       1);
    v->addLayout(privacy);
    return c;
}

QWidget* projectCard(const ProjectInfo& project, const AboutScreen::Services& services)
{
    QBoxLayout* h = nullptr;
    Card* c = card(h, QBoxLayout::LeftToRight);
    h->setSpacing(12);
    h->addWidget(new Avatar(project.name, 40, true), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(Ui::label(project.name, TextStyle::headline));
    title->addWidget(new Capsule(project.status(), project.live ? NamedColor::green : NamedColor::orange));
    // Takes up the spare width, so the capsule stays right after the name.
    title->addStretch(1);
    text->addLayout(title);
    text->addWidget(Ui::label(project.summary(), TextStyle::body, NamedColor::secondary, true));
    h->addLayout(text, 1);
    // A label comes back only for a site that is present, not empty and valid, so project.site can
    // be dereferenced inside this block. Without a label the card has no button.
    if (const auto label = AboutScreen::linkLabel(project.site)) {
        auto* link = new QPushButton(*label);
        Ui::makeLink(link);
        const QUrl url(*project.site);
        // Captures copies of the function and the URL, because the click comes long after the
        // references to services and project have gone.
        QObject::connect(link, &QPushButton::clicked, link, [open = services.open, url] { open(url); });
        h->addWidget(link, 0, Qt::AlignTop);
    }
    return c;
}

} // namespace

// header() copies this into a label once, so the application's version has to be set before the
// screen is built.
QString AboutScreen::version()
{
    return QCoreApplication::applicationVersion();
}

// Decides both whether a project gets a link and what it says. A full web address is shown as its
// host alone, while a relative path such as "docs/app" is valid but has no host and gives "Site".
std::optional<QString> AboutScreen::linkLabel(const std::optional<QString>& site)
{
    if (!site || site->isEmpty())
        return std::nullopt;
    // Strict parsing rejects text such as "my page", where the default tolerant mode would encode
    // the space and accept it.
    const QUrl url(*site, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url.host().isEmpty() ? QStringLiteral("Site") : url.host();
}

AboutScreen::AboutScreen(Services services, QWidget* parent, const QList<ProjectInfo>& projects,
                         const QString& developer)
    : QWidget(parent)
{
    Required::services("AboutScreen", services.open);
    setWindowTitle(L("Hakkında", "About"));
    auto* frame = new ScreenColumn(780, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The pane's title stands above the scrolling column, as every pane's does.
    const Ui::PaneHeader pane = Ui::paneHeader(L("Hakkında", "About"));
    pane.title->setObjectName(QStringLiteral("paneTitle"));
    outer->addWidget(pane.widget);
    outer->addWidget(frame);
    QVBoxLayout* column = frame->column();

    column->addWidget(header());
    column->addWidget(description());

    QBoxLayout* terms = nullptr;
    Card* termsCard = card(terms, QBoxLayout::LeftToRight);
    auto* termsText = new QVBoxLayout;
    termsText->setSpacing(4);
    termsText->addWidget(
        Ui::label(L("Kullanım Şartları ve Gizlilik", "Terms of Use and Privacy"), TextStyle::headline));
    termsText->addWidget(Ui::label(
        L("Kabul ettiğin sürüm: ", "Version you accepted: ") + Legal::version +
            L(". Listeler bu bilgisayardaki kayıtlardan derlenir ve eksik olabilir; kararların sorumluluğu sana "
              "aittir.",
              ". The lists are compiled from the records on this computer and may be incomplete; you are responsible "
              "for your decisions."),
        TextStyle::callout, NamedColor::secondary, true));
    // The stretch factor gives the text all the spare width and leaves the buttons at the right
    // edge.
    terms->addLayout(termsText, 1);
    auto* readTerms = Ui::button(L("Kullanım Şartları", "Terms of Use"));
    auto* readPrivacy = Ui::button(L("Gizlilik Politikası", "Privacy Policy"));
    terms->addWidget(readTerms, 0, Qt::AlignVCenter);
    terms->addWidget(readPrivacy, 0, Qt::AlignVCenter);
    connect(readTerms, &QPushButton::clicked, this, [this] { read(Legal::termsText()); });
    connect(readPrivacy, &QPushButton::clicked, this, [this] { read(Legal::privacyText()); });
    column->addWidget(termsCard);

    // An empty list leaves out the heading as well as the cards.
    if (!projects.isEmpty()) {
        auto* heading = new QVBoxLayout;
        heading->setSpacing(2);
        heading->setContentsMargins(0, 8, 0, 0);
        QLabel* title = Ui::label(L("Projeler ve Uygulamalar", "Projects and apps"), TextStyle::title3);
        title->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
        heading->addWidget(title);
        // Without a developer name only this subtitle is dropped. L receives two finished
        // sentences because the name comes first in Turkish and last in English.
        if (!developer.isEmpty())
            heading->addWidget(Ui::label(L(developer + QStringLiteral(" tarafından geliştirilen diğer işler"),
                                           QStringLiteral("Other work by ") + developer),
                                         TextStyle::body, NamedColor::secondary, true));
        column->addLayout(heading);
        for (const ProjectInfo& project : projects)
            column->addWidget(projectCard(project, services));
    }
    // Absorbs leftover height, so the cards stay at the top of a tall window and are not spread
    // apart.
    column->addStretch(1);
}

// Every call makes a new viewer. legalText_ is pointed at it before the sheet is presented, so the
// member is already set while present() runs.
void AboutScreen::read(const QString& text)
{
    auto* viewer = new LegalViewer(text, this);
    legalText_ = viewer;
    Sheet::present(viewer);
}
