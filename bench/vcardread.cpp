// Reading a 100 MB vCard backup whole, as the restore sheet and the add-contacts window do (every
// card in memory), next to reading the same bytes with plain file calls; and the read's peak
// memory beside the file's size, which it should stay within a small multiple of. The file (cards
// with 8 KB photos, as a full backup writes them) is generated once into $KORVALO_BENCH_DATA.
#include "bench/common/measure.h"
#include "bench/common/run.h"
#include "platform/vcard.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// 100 MB; a quick run takes 1 MB.
qint64 fileBytes()
{
    return BenchRun::size(qint64(100), qint64(1)) << 20;
}

Contact card(int i)
{
    Contact c;
    c.identifier = QStringLiteral("%1-0000-4000-8000-000000000000:ABPerson").arg(i, 8, 16, QLatin1Char('0'));
    c.givenName = QStringLiteral("Ayşe");
    c.familyName = QStringLiteral("Yılmaz %1").arg(i);
    c.phoneNumbers = {
        {QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("+90 532 %1").arg(i, 7, 10, QLatin1Char('0')), {}},
        {QStringLiteral("Ofis"), QStringLiteral("0212 %1").arg(i, 7, 10, QLatin1Char('0')), {}}};
    c.emailAddresses = {{QStringLiteral("_$!<Home>!$_"), QStringLiteral("kisi%1@example.com").arg(i), {}}};
    c.note = i % 5 ? QString() : QStringLiteral("Komşu; hafta sonu arayın.\nİkinci satır.");
    c.imageData = Measure::photo(std::uint64_t(i));
    return c;
}

// The file, written once by a child process so that its cards never count in this one's peak.
const QString& filePath()
{
    static const QString path = [] {
        const QString dir = BenchRun::dataDir();
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/backup-%1mb.vcf").arg(fileBytes() >> 20);
        if (QFileInfo(file).size() >= fileBytes())
            return file;
        const pid_t child = ::fork();
        if (child == 0) {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                ::_exit(1);
            QList<Contact> batch;
            for (int i = 0; out.size() < fileBytes(); ++i) {
                batch.append(card(i));
                if (batch.size() == 500) {
                    out.write(VCard::serialize(batch));
                    batch.clear();
                }
            }
            ::_exit(out.flush() ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::abort();
        return file;
    }();
    return path;
}

void BM_ReadVCard(benchmark::State& state)
{
    const QString& path = filePath();
    // The peak is the read's own, whatever ran before it in this process.
    const bool alone = Measure::resetPeak();
    const double before = Measure::peakMB();
    qsizetype cards = 0;
    for (auto _ : state) {
        const VCard::Cards read = VCard::read(path);
        cards = read.cards.size();
        benchmark::DoNotOptimize(read.cards.constData());
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / double(1 << 20);
    if (alone) {
        state.counters["peak_MB"] = Measure::peakMB();
        state.counters["peak_before_MB"] = before;
    }
    state.counters["cards"] = double(cards);
}

// The reference: the same bytes read a megabyte at a time with plain calls.
void BM_PlainRead(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(filePath());
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        qint64 total = 0;
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), size_t(buffer.size()))) > 0;)
            total += n;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
}

[[maybe_unused]] const bool registered = BenchRun::add({
    // The read first, so that its peak is its own.
    {"BM_ReadVCard", BM_ReadVCard, BenchRun::realMilliseconds, BenchRun::threeSeconds},
    {"BM_PlainRead", BM_PlainRead, BenchRun::realMilliseconds, BenchRun::threeSeconds},
});

} // namespace
