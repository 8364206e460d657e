/*
 * Runs a Model's search for duplicate contacts against a scan that the test holds back, so the
 * states between start and end can be checked. The fixture swaps two of the harness's services:
 * the access check reads a status the test can change, and the scan blocks in HeldScans until the
 * test hands it cards or a failure. A test asks for a scan or a load, acts while the scan is held,
 * calls finish, then waits for the new state and compares groups.
 */
#include "core/lang.h"
#include "state/model.h"
#include "tests/state/modeltesting.h"

#include <gtest/gtest.h>

using namespace ModelTesting;

namespace {

using Kind = Model::DupState::Kind;

DupCard card(const char* id, const char* name, const char* number = nullptr)
{
    DupCard c;
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    if (number)
        c.numbers.append(QString::fromUtf8(number));
    return c;
}

// Two groups: 1|2 share a name, 3|4 a number.
QList<DupCard> cards()
{
    // Cards 1 and 2 differ only in letter case. Cards 3 and 4 have different names, so only the
    // number links them: without the leading 0 and the +90 both are 5321112233. Card 5 matches
    // nothing and must never show up in a group.
    return {card("1", "Ali Veli"), card("2", "ali veli"), card("3", "Ayşe", "0532 111 22 33"),
            card("4", "Ayşe Kaya", "+90 532 111 2233"), card("5", "Tek")};
}

// Scans that wait until the test lets each finish with cards or a failure.
class HeldScans {
  public:
    QList<DupCard> run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++started_;
        // The condition is tested before sleeping, so an outcome handed over before the scan began
        // is taken at once. The time limit turns a forgotten finish into a test failure instead of
        // a hang.
        if (!ready_.wait_for(lock, std::chrono::seconds(60), [this] { return !outcomes_.empty(); })) {
            ADD_FAILURE() << "a held scan was never finished";
            return {};
        }
        auto outcome = std::move(outcomes_.front());
        outcomes_.pop_front();
        // An empty outcome stands for a failed scan. The text thrown here is the one the failed
        // state is later expected to carry.
        if (!outcome)
            throw SystemError(QStringLiteral("contacts"), 1, QStringLiteral("Rehber okunamadı"));
        return *outcome;
    }
    void finish(std::optional<QList<DupCard>> outcome)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcomes_.push_back(std::move(outcome));
        ready_.notify_all();
    }
    int started() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    int started_ = 0;
    std::deque<std::optional<QList<DupCard>>> outcomes_;
};

class ModelDuplicates : public ::testing::Test {
  protected:
    Fixtures::RelocatedHome relocated;
    Harness h;
    // The service lambdas copy this pointer, so a scan that is still running keeps the object
    // alive.
    std::shared_ptr<HeldScans> scans = std::make_shared<HeldScans>();
    std::shared_ptr<AuthorizationStatus> access =
        std::make_shared<AuthorizationStatus>(AuthorizationStatus::authorized);

    void SetUp() override { Lang::set(false); }

    Model::Services services() const
    {
        Model::Services s = h.services();
        s.contactsAccess = [access = access] { return *access; };
        s.scanCards = [scans = scans] { return scans->run(); };
        return s;
    }
    static QStringList ids(const QList<DuplicateGroup>& groups)
    {
        QStringList out;
        for (const DuplicateGroup& g : groups)
            out.append(g.id);
        out.sort();
        return out;
    }
};

} // namespace

TEST_F(ModelDuplicates, NeedsContactsAccess)
{
    const std::pair<AuthorizationStatus, Model::DupState> cases[] = {
        {AuthorizationStatus::notDetermined, Model::DupState::needsAccess(false)},
        {AuthorizationStatus::denied, Model::DupState::needsAccess(true)},
        {AuthorizationStatus::restricted, Model::DupState::needsAccess(true)},
    };
    for (const auto& [status, state] : cases) {
        *access = status;
        // A new model for each status, so that the idle check does not see the state of the round
        // before.
        Model m(services());
        EXPECT_EQ(m.dupState(), Model::DupState::of(Kind::idle));
        m.scanDuplicates();
        EXPECT_EQ(m.dupState(), state);
        // A load does not scan either.
        m.reload();
        h.loads->release(resultOf({}));
        ASSERT_TRUE(waitFor([&] { return m.loadedOnce(); }));
        EXPECT_EQ(m.dupState(), state);
    }
    EXPECT_EQ(scans->started(), 0);
    EXPECT_NE(Model::DupState::needsAccess(false), Model::DupState::needsAccess(true));
}

// One scan at a time; its groups leave out the hidden ones; a failure keeps the last good groups.
TEST_F(ModelDuplicates, ScanAfterALoadAndOneAtATime)
{
    Model m(services());
    *h.hidden = QSet<QString>{QStringLiteral("3|4")};
    m.reload();
    h.loads->release(resultOf({}));
    // Nothing has called scanDuplicates yet: the end of the load starts this scan.
    ASSERT_TRUE(waitFor([&] { return scans->started() == 1; }));
    EXPECT_EQ(m.dupState(), Model::DupState::of(Kind::scanning));
    // Both calls come while the first scan is held. They must neither start another nor queue one,
    // which the count of 1 after the finish confirms.
    m.scanDuplicates();
    m.scanDuplicates();

    // Asked without access while it runs: the running scan still ends the state.
    *access = AuthorizationStatus::denied;
    m.scanDuplicates();
    EXPECT_EQ(m.dupState(), Model::DupState::needsAccess(true));
    *access = AuthorizationStatus::authorized;

    scans->finish(cards());
    ASSERT_TRUE(waitFor([&] { return m.dupState().kind == Kind::ready; }));
    EXPECT_EQ(scans->started(), 1);
    EXPECT_EQ(ids(m.dupGroups()), QStringList{QStringLiteral("1|2")});
    // Hiding 3|4 removes the group only; all five cards are kept.
    EXPECT_EQ(m.dupCards().size(), 5);

    m.scanDuplicates();
    ASSERT_TRUE(waitFor([&] { return scans->started() == 2; }));
    scans->finish(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return m.dupState().kind == Kind::failed; }));
    EXPECT_EQ(m.dupState(), Model::DupState::failed(QStringLiteral("Rehber okunamadı")));
    EXPECT_EQ(ids(m.dupGroups()), QStringList{QStringLiteral("1|2")});
    EXPECT_EQ(m.dupCards().size(), 5);
}

// Hiding and showing groups groups the cards of the last scan again, without a new scan.
TEST_F(ModelDuplicates, HidingRegroupsTheScannedCards)
{
    Model m(services());
    // Before any scan there is nothing to group.
    m.setDuplicateIgnored(QStringLiteral("1|2"), true);
    ASSERT_TRUE(waitFor([&] { return m.dupIgnored().size() == 1; }));
    EXPECT_TRUE(m.dupGroups().isEmpty());
    m.resetIgnoredDuplicates();
    ASSERT_TRUE(waitFor([&] { return m.dupIgnored().isEmpty(); }));
    EXPECT_TRUE(m.dupGroups().isEmpty());

    m.scanDuplicates();
    // A group hidden while the scan runs stays hidden in its result.
    m.setDuplicateIgnored(QStringLiteral("3|4"), true);
    ASSERT_TRUE(waitFor([&] { return m.dupIgnored().size() == 1; }));
    // The scan may not have started yet; the outcome then waits in the queue for it.
    scans->finish(cards());
    ASSERT_TRUE(waitFor([&] { return m.dupState().kind == Kind::ready; }));
    EXPECT_EQ(ids(m.dupGroups()), QStringList{QStringLiteral("1|2")});

    m.setDuplicateIgnored(QStringLiteral("3|4"), false);
    ASSERT_TRUE(waitFor([&] { return m.dupGroups().size() == 2; }));
    m.setDuplicateIgnored(QStringLiteral("1|2"), true);
    ASSERT_TRUE(waitFor([&] { return m.dupGroups().size() == 1; }));
    EXPECT_EQ(ids(m.dupGroups()), QStringList{QStringLiteral("3|4")});
    m.resetIgnoredDuplicates();
    ASSERT_TRUE(waitFor([&] { return m.dupGroups().size() == 2; }));
    // Still the one scan: each change of groups above came from its five cards.
    EXPECT_EQ(scans->started(), 1);
}
