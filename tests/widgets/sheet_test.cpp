// Sheets over a window: whatever their content and whenever it comes, they stand inside the window
// and centred over it with their buttons in sight, and the list they hold scrolls instead.
#include "widgets/colors.h"
#include "widgets/sheet.h"
#include "widgets/sheetparts.h"
#include "widgets/theme.h"
#include "widgets/ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>

namespace {

// A sheet built as the contact sheets build theirs: a layout fixed to its content, a title, and a
// phase shown below it that is replaced as the work goes on.
class ListSheet : public QDialog {
  public:
    explicit ListSheet(QWidget* parent) : QDialog(parent)
    {
        layout_ = new QVBoxLayout(this);
        layout_->setSizeConstraint(QLayout::SetFixedSize);
        layout_->addWidget(new QLabel(QStringLiteral("A sheet"), this));
        auto* working = new QLabel(QStringLiteral("Working…"), this);
        working->setFixedHeight(80);
        Ui::replace(layout_, phase_, working);
    }

    // The phase with a list of `rows` rows 40 high, at most `most` high, and the buttons.
    void showList(int rows, int most)
    {
        QVBoxLayout* col = nullptr;
        QWidget* view = SheetParts::column("list", this, &col);
        view->setFixedWidth(360);
        QVBoxLayout* list = nullptr;
        col->addWidget(SheetParts::scrollingCard("card", 8, most, view, &scroll, &list));
        for (int i = 0; i < rows; ++i) {
            auto* row = new QLabel(QString::number(i + 1), scroll->widget());
            row->setFixedHeight(40);
            list->addWidget(row);
        }
        list->addStretch(1);
        cancel = SheetParts::button(QStringLiteral("Cancel"), view);
        action = SheetParts::button(QStringLiteral("Go on"), view);
        col->addLayout(SheetParts::buttonRow({cancel, action}));
        Ui::replace(layout_, phase_, view);
    }

    QScrollArea* scroll = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* action = nullptr;

  private:
    QVBoxLayout* layout_;
    QWidget* phase_ = nullptr;
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

struct Case {
    const char* what;
    int rows;
    int most;
    int windowHeight;
    bool listLater;  // the list comes after the sheet is shown (its work was done meanwhile)
    int windowLater; // the window's height once the sheet is shown (0: as it was)
    bool scrolls;    // whether the rows do not all fit
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

class SheetFitTest : public ::testing::TestWithParam<Case> {};

TEST_P(SheetFitTest, StandsInsideTheWindowCentredWithItsButtonsInSight)
{
    const Case& c = GetParam();
    // A window without a frame, as on a display without a window manager.
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(40, 30, 600, c.windowHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));

    QPointer<ListSheet> sheet = new ListSheet(&window);
    if (!c.listLater)
        sheet->showList(c.rows, c.most);
    Sheet::present(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 20000));
    settle();
    if (c.listLater)
        sheet->showList(c.rows, c.most);
    if (c.windowLater)
        window.resize(600, c.windowLater);
    settle();

    const QRect inside = window.geometry();
    EXPECT_TRUE(inside.contains(sheet->geometry()))
        << "sheet " << sheet->geometry().top() << "–" << sheet->geometry().bottom() << " in window " << inside.top()
        << "–" << inside.bottom();
    const QPoint off = sheet->geometry().center() - inside.center();
    EXPECT_LE(std::abs(off.x()), 1);
    EXPECT_LE(std::abs(off.y()), 1);
    for (const QPushButton* b : {sheet->cancel, sheet->action}) {
        EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
        EXPECT_TRUE(sheet->rect().contains(QRect(b->mapTo(sheet, QPoint(0, 0)), b->size()))) << b->text().toStdString();
    }
    // The list is as high as its rows, up to its most or the room left; a bar only when they do
    // not all fit.
    const int rows = sheet->scroll->widget()->sizeHint().height();
    EXPECT_EQ(sheet->scroll->verticalScrollBar()->isVisible(), c.scrolls);
    if (c.scrolls) {
        EXPECT_LT(sheet->scroll->height(), rows);
    } else {
        EXPECT_EQ(sheet->scroll->height(), rows);
    }
    sheet->close();
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetFitTest,
    ::testing::Values(Case{"a short list, whole", 3, 400, 560, false, 0, false},
                      Case{"a long list, held at its most", 30, 300, 560, false, 0, true},
                      Case{"a long list in a low window", 30, 2000, 360, false, 0, true},
                      Case{"a long list that comes after the sheet is shown", 30, 2000, 360, true, 0, true},
                      Case{"a short list that comes after the sheet is shown", 3, 400, 560, true, 0, false},
                      Case{"the window made lower under the sheet", 8, 2000, 560, false, 300, true}),
    [](const ::testing::TestParamInfo<Case>& param) {
        std::string name;
        for (const char* p = param.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

// The box behind a sheet's list shows behind its rows too, in both appearances: the quaternary
// label colour at half opacity over the sheet's background.
TEST(SheetList, TheBoxShowsBehindTheRowsInLightAndDark)
{
    for (Theme::Scheme scheme : {Theme::Scheme::light, Theme::Scheme::dark}) {
        SCOPED_TRACE(scheme == Theme::Scheme::dark ? "dark" : "light");
        QWidget window;
        window.setPalette(Theme::palette(scheme));
        window.setAutoFillBackground(true);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(20, 20, 20, 20);
        QScrollArea* scroll = nullptr;
        QVBoxLayout* rows = nullptr;
        QWidget* box = SheetParts::scrollingCard("box", 8, 300, &window, &scroll, &rows);
        for (int i = 0; i < 3; ++i)
            rows->addWidget(new QLabel(QStringLiteral("Ayşe Kaya — 0532 111 22 33"), scroll->widget()));
        col->addWidget(box);
        window.resize(300, 200);
        window.show();
        settle();
        const QImage picture = window.grab().toImage();
        const QColor ground = window.palette().color(QPalette::Window);
        const QColor tint = Colors::tinted(NamedColor::quaternary, 0.5, &window);
        const auto blend = [&](int under, int over) {
            return qRound(under * (1 - tint.alphaF()) + over * tint.alphaF());
        };
        // Beside the rows' text, half way down the box, and outside the box.
        const QPoint inside = box->geometry().topLeft() + QPoint(3, box->height() / 2);
        const QColor seen = picture.pixelColor(inside);
        for (const auto& [got, under, over] :
             {std::tuple(seen.red(), ground.red(), tint.red()), std::tuple(seen.green(), ground.green(), tint.green()),
              std::tuple(seen.blue(), ground.blue(), tint.blue())})
            EXPECT_NEAR(got, blend(under, over), 1) << seen.name().toStdString();
        EXPECT_EQ(picture.pixelColor(5, 5), ground);
    }
}

} // namespace
