// Adding 100,000 cards to an empty address book through the add-contacts save (one save request,
// every card's identifier checked against every file), beside the reference: the same card,
// phone and e-mail rows inserted with plain prepared statements in one transaction. The save
// should cost a small multiple of the plain inserts; it once looked each identifier up with a full
// scan of every file, which made it quadratic (100,000 cards took about 18 minutes).
//
// And the add-contacts window listing a file of 100,000 cards, from its start to the list drawn,
// which scripts/bench sets beside `korvalo-contacts restore-plan` reading and comparing the same
// file; the window once took several times as long, building and measuring a wrapped item per card.
#include "contacts/addcontacts.h"
#include "bench/common/run.h"
#include "bench/common/shellreplay.h"
#include "contacts/restore.h"
#include "core/sqlite/sqlite.h"
#include "screens/addcontactswindow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QTemporaryDir>
#include <QUuid>

namespace {

const QString kFile = QStringLiteral("AddressBook-v22.abcddb");

QList<Contact> cards(int count)
{
    QList<Contact> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.givenName = QStringLiteral("Ayşe");
        c.familyName = QStringLiteral("Yılmaz %1").arg(i);
        c.phoneNumbers.append(
            {QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("+90 532 %1").arg(i, 7, 10, QLatin1Char('0')), {}});
        if (i % 4 == 0)
            c.phoneNumbers.append(
                {QStringLiteral("Ofis"), QStringLiteral("0212 %1").arg(i, 7, 10, QLatin1Char('0')), {}});
        if (i % 3 == 0)
            c.emailAddresses.append({QStringLiteral("_$!<Home>!$_"), QStringLiteral("kisi%1@example.com").arg(i), {}});
        out.append(std::move(c));
    }
    return out;
}

// An empty address book, made once by the fixture builder; each run works on a fresh copy of it.
QString pristine()
{
    const QString dir = BenchRun::dataDir() + QStringLiteral("/addressbook-empty");
    if (!ShellReplay::ensureBuilt(QStringLiteral("addressbook.py"), dir + QLatin1Char('/') + kFile, dir,
                                  {QStringLiteral("--recipe-json"), QStringLiteral(R"({"main": []})")}))
        return {};
    return dir + QLatin1Char('/') + kFile;
}

// A folder holding a fresh copy of the empty address book before each run.
class Book {
  public:
    explicit Book(benchmark::State& state) : state_(state)
    {
        if (source_.isEmpty() || !folder_.isValid())
            state.SkipWithError("could not make the address book");
    }
    bool usable() const { return !source_.isEmpty() && folder_.isValid(); }
    QString folder() const { return folder_.path(); }
    QString file() const { return folder_.filePath(kFile); }

    // Outside the timing: the copy the next run starts from.
    bool renew()
    {
        state_.PauseTiming();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(folder_.filePath(kFile + QLatin1String(suffix)));
        const bool copied = QFile::copy(source_, file());
        if (!copied)
            state_.SkipWithError("could not copy the address book");
        state_.ResumeTiming();
        return copied;
    }

  private:
    benchmark::State& state_;
    QString source_ = pristine();
    QTemporaryDir folder_;
};

void BM_AddCards(benchmark::State& state)
{
    Book book(state);
    if (!book.usable())
        return;
    qputenv("KORVALO_ABDIR", QFile::encodeName(book.folder()));
    const QList<Contact> all = cards(int(state.range(0)));
    for (auto _ : state) {
        if (!book.renew())
            return;
        benchmark::DoNotOptimize(AddContacts::add(all).identifiers.size());
    }
    state.counters["cards"] = double(all.size());
}

// The reference: the rows the save writes for these cards, inserted with three prepared statements.
void BM_PlainInserts(benchmark::State& state)
{
    Book book(state);
    if (!book.usable())
        return;
    const QList<Contact> all = cards(int(state.range(0)));
    for (auto _ : state) {
        if (!book.renew())
            return;
        const SQLiteConnection db = SQLiteConnection::openWritable(book.file(), 1000);
        db.exec("BEGIN IMMEDIATE");
        SQLiteStatement card(db.handle(), "INSERT INTO ZABCDRECORD (Z_ENT, Z_OPT, ZUNIQUEID, ZFIRSTNAME, ZLASTNAME) "
                                          "VALUES (22, 1, ?, ?, ?)");
        SQLiteStatement phone(db.handle(), "INSERT INTO ZABCDPHONENUMBER (Z_ENT, Z_OPT, ZISPRIMARY, ZORDERINGINDEX, "
                                           "ZOWNER, ZLABEL, ZUNIQUEID, ZFULLNUMBER) VALUES (16, 1, ?, ?, ?, ?, ?, ?)");
        SQLiteStatement mail(db.handle(), "INSERT INTO ZABCDEMAILADDRESS (Z_ENT, Z_OPT, ZISPRIMARY, ZORDERINGINDEX, "
                                          "ZOWNER, ZLABEL, ZUNIQUEID, ZADDRESS) VALUES (9, 1, ?, ?, ?, ?, ?, ?)");
        const auto entries = [&](SQLiteStatement& s, qint64 owner, const QList<Labeled<QString>>& list) {
            for (qsizetype i = 0; i < list.size(); ++i) {
                s.reset();
                s.bind(1, qint64(i == 0));
                s.bind(2, qint64(i));
                s.bind(3, owner);
                s.bind(4, list[i].label);
                s.bind(5, QUuid::createUuid().toString(QUuid::WithoutBraces));
                s.bind(6, list[i].value);
                s.step();
            }
        };
        for (const Contact& c : all) {
            card.reset();
            card.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces));
            card.bind(2, c.givenName);
            card.bind(3, c.familyName);
            card.step();
            const qint64 owner = sqlite3_last_insert_rowid(db.handle());
            entries(phone, owner, c.phoneNumbers);
            entries(mail, owner, c.emailAddresses);
        }
        if (db.exec("COMMIT") != SQLITE_OK)
            state.SkipWithError("commit failed");
    }
}

// The file of `count` cards, written once into the benchmark data folder (scripts/bench hands the
// same file to korvalo-contacts).
QString cardFile(int count)
{
    const QString path = BenchRun::dataDir() + QStringLiteral("/cards-%1.vcf").arg(count);
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(BenchRun::dataDir());
    QFile out(path + QStringLiteral(".partial"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    VCard::serialize(cards(count), [&](QByteArrayView piece) { out.write(piece.data(), piece.size()); });
    out.close();
    return out.rename(path) ? path : QString();
}

// From the window's start to its list of every card drawn, the file read off the main thread.
void BM_WindowReads(benchmark::State& state)
{
    const QString path = cardFile(int(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError("could not write the card file");
        return;
    }
    qsizetype listed = 0;
    // The real reading and adding, as the application hands them to the window.
    const AddContactsWindow::Services services{
        [](const QString& file, const std::atomic<bool>& cancel) { return AddContacts::read(file, &cancel); },
        [] { return Restore::held(); },
        [](QList<Contact> cards, const std::atomic<bool>& cancel) {
            return AddContacts::add(std::move(cards), &cancel);
        }};
    for (auto _ : state) {
        AddContactsWindow window(path, services);
        window.show();
        while (window.phase() == AddContactsWindow::Phase::reading)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::sendPostedEvents();
        window.repaint();
        if (window.phase() != AddContactsWindow::Phase::ready) {
            state.SkipWithError("the window did not list the file");
            return;
        }
        listed = window.findChild<QListView*>(QStringLiteral("cards"))->model()->rowCount();
    }
    state.counters["cards"] = double(listed);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / double(1 << 20);
}

// The read alone, as the window's worker runs it.
void BM_ReadForWindow(benchmark::State& state)
{
    const QString path = cardFile(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(AddContacts::read(path).cards.size());
}

// 100,000 cards; a quick run takes 200.
benchmark::internal::Benchmark* cards(benchmark::internal::Benchmark* b)
{
    return b->Arg(BenchRun::size(100000, 200))->UseRealTime()->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_WindowReads", BM_WindowReads, [](auto* b) { cards(b); }, [](auto* b) { b->Iterations(1); }},
    {"BM_ReadForWindow", BM_ReadForWindow, [](auto* b) { cards(b); }, [](auto* b) { b->Iterations(1); }},
    {"BM_AddCards", BM_AddCards, [](auto* b) { cards(b); }, [](auto* b) { b->Iterations(3); }},
    {"BM_PlainInserts", BM_PlainInserts, [](auto* b) { cards(b); }, [](auto* b) { b->Iterations(3); }},
});

} // namespace
