#include "core/sqlite/sqlite.h"

#include <gtest/gtest.h>

// Equal texts come back as one string, every value reads as string() reads it, and a text
// that is not UTF-8 is shared by its bytes, never merged with another.
TEST(SharedTexts, EqualTextsShareOneStringAndReadAsStringDoes)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK);
    SQLiteConnection db(handle);
    ASSERT_EQ(db.exec("CREATE TABLE t(v); INSERT INTO t VALUES('5321234567'), (NULL), ('çağrı'), (5321234567),"
                      " ('5321234567'), (X'FF41'), (X'FE41'), ('çağrı'), (''), (2.5)"),
              SQLITE_OK);
    SQLiteStatement stmt(db.handle(), "SELECT v FROM t ORDER BY rowid");
    SharedTexts shared;
    QList<QString> read, plain;
    while (stmt.step() == SQLITE_ROW) {
        read.append(shared.string(stmt, 0));
        plain.append(stmt.string(0));
    }
    ASSERT_EQ(read, plain);
    EXPECT_EQ(read[0].constData(), read[4].constData()); // the same number, as text
    EXPECT_EQ(read[0].constData(), read[3].constData()); // and as a number, read as its text
    EXPECT_EQ(read[2].constData(), read[7].constData());
    EXPECT_TRUE(read[1].isNull());
    EXPECT_EQ(read[5], read[6]);                         // both read as a replacement and "A"...
    EXPECT_NE(read[5].constData(), read[6].constData()); // ...from bytes of their own
}
