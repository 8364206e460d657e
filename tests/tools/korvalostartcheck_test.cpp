// korvalo-startcheck, which scripts/run asks before it sets up the demo data: 0 only where the
// program would go on to its window, 1 where it would end at once, and never a word of its own.
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using Fixtures::ScopedEnv;

namespace {

// A Unix socket listening at `path`, as a Wayland compositor's; closed with the object.
class ListeningSocket {
  public:
    explicit ListeningSocket(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(size_t(name.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), std::min(size_t(name.size()), sizeof(address.sun_path) - 1));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
    }
    ~ListeningSocket() { ::close(fd_); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

  private:
    int fd_ = -1;
};

} // namespace

TEST(StartCheck, SaysByItsStatusAloneWhetherTheProgramWouldOpenItsWindow)
{
    const Fixtures::Scratch scratch;
    const QString wayland = scratch.path(QStringLiteral("wayland-ok"));
    const ListeningSocket compositor(wayland);
    const auto S = [](const char* text) { return QString::fromUtf8(text); };
    struct Case {
        QStringList arguments;
        const char* display;       // DISPLAY, or nullptr for none
        std::optional<QString> wl; // WAYLAND_DISPLAY
        const char* platform;      // QT_QPA_PLATFORM, or nullptr for none
        int status;
    };
    const QList<Case> cases{
        // Ends at once: an answer, a mistake, no display or one that does not answer.
        {{S("--help")}, nullptr, std::nullopt, nullptr, 1},
        {{S("--version")}, ":0", std::nullopt, "offscreen", 1},
        {{S("-hv")}, nullptr, std::nullopt, "offscreen", 1},
        {{S("-platform"), S("offscreen"), S("--bogus")}, nullptr, std::nullopt, nullptr, 1},
        {{S("--add-contacts")}, nullptr, std::nullopt, "offscreen", 1},
        {{}, nullptr, std::nullopt, nullptr, 1},
        {{}, ":7391", std::nullopt, nullptr, 1},
        {{S("-platform"), S("xcb"), S("-display"), S(":7391")}, nullptr, std::nullopt, nullptr, 1},
        {{}, nullptr, scratch.path(QStringLiteral("wayland-gone")), nullptr, 1},
        {{S("-platform"), S("wayland")}, ":7391", scratch.path(QStringLiteral("wayland-gone")), nullptr, 1},
        // Would open its window: a platform that needs no display, or a display that answers.
        {{S("-platform"), S("offscreen")}, nullptr, std::nullopt, nullptr, 0},
        {{S("--add-contacts"), S("/tmp/a.vcf")}, nullptr, std::nullopt, "offscreen", 0},
        {{}, ":7391", wayland, nullptr, 0},
    };
    for (const Case& c : cases) {
        const QString trace = c.arguments.join(u' ') + QStringLiteral(" DISPLAY=") + S(c.display ? c.display : "-") +
                              QStringLiteral(" WAYLAND_DISPLAY=") + c.wl.value_or(S("-")) +
                              QStringLiteral(" QT_QPA_PLATFORM=") + S(c.platform ? c.platform : "-");
        SCOPED_TRACE(trace.toStdString());
        const ScopedEnv display("DISPLAY", c.display ? std::optional<QString>(S(c.display)) : std::nullopt);
        const ScopedEnv waylandDisplay("WAYLAND_DISPLAY", c.wl);
        const ScopedEnv platform("QT_QPA_PLATFORM", c.platform ? std::optional<QString>(S(c.platform)) : std::nullopt);
        const Fixtures::ProgramRun run = Fixtures::runProgram(QStringLiteral(KORVALO_STARTCHECK_TOOL), c.arguments);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_EQ(run.err, QByteArray());
    }
}
