#pragma once

#include "core/lang.h"
#include "state/model.h"
#include "tests/common/texts.h"
#include "tests/state/modeltesting.h"
#include "widgets/pathnote.h"
#include "widgets/sheet.h"
#include "window/application.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>

// What the tests of the sheets that change Contacts (delete, merge) share: a relocated home with a
// fixture address book and the folder of the backups of deleted cards, a model over them, and
// finding what a sheet shows.
namespace ContactSheetTesting {

// The shown widget of that name: a sheet's earlier phase may still wait for its deletion.
template <typename T> T* shown(const QWidget* w, const char* name)
{
    for (T* c : w->findChildren<T*>(QLatin1String(name)))
        if (c->isVisibleTo(w))
            return c;
    return nullptr;
}

// A note that names a path reads its parts one to a line.
inline QString text(const QWidget* w, const char* name)
{
    if (const auto* note = shown<PathNote>(w, name))
        return note->text();
    const auto* l = shown<QLabel>(w, name);
    return l ? l->text() : QString();
}

inline QPushButton* button(const QWidget* w, const char* name)
{
    return shown<QPushButton>(w, name);
}

inline QCheckBox* checkbox(const QWidget* w)
{
    return shown<QCheckBox>(w, "confirm");
}

// Ticks the confirmation, which the button named `action` waits for, and presses that button.
inline void confirm(const QWidget* sheet, const char* action)
{
    QPushButton* b = button(sheet, action);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isEnabled());
    checkbox(sheet)->setChecked(true);
    ASSERT_TRUE(b->isEnabled());
    b->click();
}

// While a sheet changes Contacts, Escape, its close button and closing every sheet (as locking
// does) leave the work running: the last only hides the sheet, and no load starts meanwhile.
inline void expectTheWorkKeepsTheSheet(const QPointer<QWidget>& sheet, const Model& model)
{
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    Sheet::closeAll();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isVisible());
    QTest::qWait(30);
    EXPECT_FALSE(model.loading());
}

// A relocated home whose Contacts the test writes, the folder of the backups of deleted cards, and
// a model whose load after a change to Contacts comes almost at once.
class ContactsFixture : public ::testing::Test {
  protected:
    Fixtures::RelocatedHome relocated;
    QString deleted = relocated.home.path(Texts::S("Silinen kişiler"));
    Fixtures::ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", deleted};
    std::unique_ptr<Model> model;

    // Writes the cards of the address-book builder's recipe into the main file and starts the
    // model's first load over them, in English.
    void start(const QString& recipe)
    {
        Lang::set(false);
        Fixtures::run(QStringLiteral("addressbook.py"),
                      {relocated.addressBook, QStringLiteral("--recipe-json"), recipe});
        Model::Services s = KorvaloApp::services().model;
        s.lockIsOn = [] { return false; };
        // The load after a change to Contacts comes almost at once, not two seconds later.
        s.reloadAfterChange = std::chrono::milliseconds(5);
        model = std::make_unique<Model>(s);
        model->reload();
    }
};

} // namespace ContactSheetTesting
