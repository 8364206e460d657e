#pragma once

// What the tests of korvalo-contacts share: a relocated home with the fixture store the test
// builds, the backups in a folder of a Turkish name, English texts, and the two programs' runs.
#include "core/lang.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

struct ContactsToolRun : ::testing::Test {
    Fixtures::RelocatedHome home;
    QString deleted = home.home.path(QString::fromUtf8("Silinen kişiler"));
    Fixtures::ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", deleted};
    Fixtures::ScopedEnv lang{"KORVALO_LANG", QStringLiteral("en")};

    // Writes the address book of the builder's recipe into the home.
    void buildStore(const char* recipe)
    {
        Lang::set(false);
        Fixtures::runWithRecipe(QStringLiteral("addressbook.py"), home.addressBook, recipe, home.home);
    }

    static Fixtures::ProgramRun tool(const QStringList& args)
    {
        return Fixtures::runProgram(QStringLiteral(KORVALO_CONTACTS_TOOL), args);
    }
    // The run's output, which must have ended with `status`.
    static QJsonObject json(const Fixtures::ProgramRun& run, int status = 0)
    {
        EXPECT_EQ(run.exitCode, status) << run.err.toStdString();
        return QJsonDocument::fromJson(run.out).object();
    }
    static QJsonObject json(const QStringList& args, int status = 0) { return json(tool(args), status); }
    // The people of a load through korvalo-load.
    static QJsonArray loadedPeople()
    {
        return json(Fixtures::runProgram(QStringLiteral(KORVALO_LOAD_TOOL), {QStringLiteral("--compact")}))
            .value(QStringLiteral("people"))
            .toArray();
    }
};
