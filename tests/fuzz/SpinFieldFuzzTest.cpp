// Random user sessions on the real main window, on the offscreen platform:
// digits, signs, separators, letters, editing and focus keys, pastes of
// arbitrary text, arrow clicks, unit changes, prints and previews. Whatever
// the user does, no value outside a field's bounds may reach a command, and
// every command must end in a printed page (or a previewed one) or a
// message.
//
// Seeded and reproducible: session i of seed s is always the same list of
// actions on a fresh window. Environment:
//   GALBURES_FUZZ_SEED       the seed (decimal or 0x hex), default below
//   GALBURES_FUZZ_SEQUENCES  how many sessions, default 10000
//   GALBURES_FUZZ_FIRST      index of the first session, default 0
//   GALBURES_FUZZ_SHARD      "k/n": play only the k-th of n equal parts of
//                            those sessions (CTest runs the parts side by side)
// A failing session is printed with its seed, index, actions and the
// shortest part of it that still fails.

#include "SessionRunner.h"
#include "UserActions.h"

#include "SpinEdit.h"
#include "Unit1.h"

#include <QApplication>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace galbures::fuzz {
namespace {

constexpr std::uint64_t kDefaultSeed = 20240611;
constexpr long kDefaultSessions = 10000;
constexpr int kShortestSession = 20;
constexpr int kLongestSession = 60;
// Sessions whose prints reach paper (a PDF file); the others print to a
// file that cannot be written, which fails before the drawing. A page costs
// up to tens of milliseconds, most of it measuring labels.
constexpr std::uint32_t kPaperPercent = 20;
// Of those, the ones printed on A4 rather than on a small page, and the
// ones whose pages are read back with pdftotext.
constexpr std::uint32_t kA4Percent = 50;
constexpr std::uint32_t kReadBackPercent = 10;
// Replays allowed when looking for the shortest failing part of a session.
constexpr int kShrinkBudget = 2000;
// Failing sessions reported before the run stops.
constexpr int kReportedFailures = 3;

using Kind = UserAction::Kind;
using Clock = std::chrono::steady_clock;

std::uint64_t FromEnvironment(const char *name, std::uint64_t fallback)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    return end && *end == '\0' ? value : fallback;
}

struct Shard {
    std::uint64_t index = 1; // 1 .. count
    std::uint64_t count = 1;
};

std::optional<Shard> ShardFromEnvironment()
{
    const char *text = std::getenv("GALBURES_FUZZ_SHARD");
    unsigned long long index = 0, count = 0;
    if (!text || std::sscanf(text, "%llu/%llu", &index, &count) != 2 || count == 0 || index < 1 ||
        index > count)
        return std::nullopt;
    return Shard{index, count};
}

struct Plan {
    std::uint64_t seed = 0;
    std::uint64_t index = 0;
    PrintSetting setting;
    UserSession actions;
};

QPageLayout SmallPage()
{
    // 30 x 20 mm, no margins: a page that takes a few arcs and labels.
    return QPageLayout(
        QPageSize(QSizeF(30, 20), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF());
}

QPageLayout A4Page()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

Plan PlanSession(std::uint64_t seed, std::uint64_t index)
{
    Dice dice(seed, index);
    Plan plan;
    plan.seed = seed;
    plan.index = index;
    plan.setting.paper = dice.chance(kPaperPercent);
    plan.setting.layout = dice.chance(kA4Percent) ? A4Page() : SmallPage();
    plan.setting.readLabels = plan.setting.paper && dice.chance(kReadBackPercent);
    // A French system types a comma for the decimal separator, an English
    // one a full stop.
    plan.setting.locale = dice.chance(50) ? QStringLiteral("fr_FR") : QStringLiteral("en_GB");
    plan.actions = RandomSession(dice, dice.between(kShortestSession, kLongestSession));
    return plan;
}

std::string SettingText(const PrintSetting &setting)
{
    return "locale " + setting.locale.toStdString() + ", " +
           (setting.paper ? "pages on " + setting.layout.pageSize().name().toStdString()
                          : std::string("prints to a file that cannot be written")) +
           (setting.readLabels ? ", pages read back" : "");
}

// ---- What is printed when the process dies in a session ---------------------

// Written before each session, read only by the signal handler.
std::string g_playing;

struct sigaction g_previousAction[NSIG];

void ReportCrash(int signal, siginfo_t *info, void * /*context*/)
{
    const char header[] = "\n*** the process died (signal) while playing:\n";
    (void)!write(STDERR_FILENO, header, sizeof header - 1);
    (void)!write(STDERR_FILENO, g_playing.data(), g_playing.size());
    // Whatever handled the signal before (a sanitizer's report) has it next:
    // a fault happens again as this returns, a sent signal is sent again.
    sigaction(signal, &g_previousAction[signal], nullptr);
    if (info->si_code <= 0 || signal == SIGABRT)
        raise(signal);
}

void ReportCrashes()
{
    struct sigaction action { };
    action.sa_sigaction = ReportCrash;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        sigaction(signal, &action, &g_previousAction[signal]);
}

// ---- Playing sessions ------------------------------------------------------

class Player {
public:
    Player() { EXPECT_TRUE(m_pages.isValid()); }

    std::optional<Finding> play(const Plan &plan, const UserSession &actions)
    {
        g_playing = "seed " + std::to_string(plan.seed) + ", session " +
                    std::to_string(plan.index) + " (" + SettingText(plan.setting) + ")\n" +
                    Describe(actions);
        ++m_tally.sessions;
        SessionRunner runner(plan.setting, m_pages.path(), m_tally);
        if (!runner.open())
            return Finding{0, "harness", "the main window never became active"};
        for (std::size_t i = 0; i < actions.size() && !runner.finding(); ++i)
            runner.perform(actions[i], i);
        return runner.finding();
    }

    // The shortest part of `actions` found that still breaks the same
    // property: chunks are dropped while the failure stays.
    UserSession shrink(const Plan &plan, UserSession actions, const std::string &property)
    {
        int budget = kShrinkBudget;
        for (std::size_t chunk = actions.size() / 2; chunk >= 1 && budget > 0;) {
            bool dropped = false;
            for (std::size_t at = 0; at < actions.size() && budget > 0;) {
                UserSession shorter = actions;
                shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(at),
                              shorter.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min(at + chunk, shorter.size())));
                --budget;
                const std::optional<Finding> still = play(plan, shorter);
                if (still && still->property == property) {
                    // Nothing after the failing action matters.
                    shorter.resize(std::min(shorter.size(), still->action + 1));
                    actions = shorter;
                    dropped = true;
                } else {
                    at += chunk;
                }
            }
            if (!dropped)
                chunk /= 2;
        }
        return actions;
    }

    Tally &tally() { return m_tally; }

private:
    QTemporaryDir m_pages;
    Tally m_tally;
};

std::string Report(const Plan &plan, const Finding &finding, const UserSession &shortest)
{
    const std::string seed = std::to_string(plan.seed);
    const std::string index = std::to_string(plan.index);
    return "session " + index + " of seed " + seed + " (" + SettingText(plan.setting) +
           "): " + finding.property + ": " + finding.detail + "\n  at action " +
           std::to_string(finding.action + 1) + ": " + Describe(plan.actions[finding.action]) +
           "\nReplay: GALBURES_FUZZ_SEED=" + seed + " GALBURES_FUZZ_FIRST=" + index +
           " GALBURES_FUZZ_SEQUENCES=1 galbures_fuzz_tests --gtest_filter=SpinFieldFuzz.*"
           "\nActions:\n" +
           Describe(plan.actions) + "Shortest failing part (" + std::to_string(shortest.size()) +
           " actions):\n" + Describe(shortest);
}

TEST(SpinFieldFuzz, NoSessionLetsAnOutOfBoundsValueReachACommandOrEndsSilently)
{
    const std::uint64_t seed = FromEnvironment("GALBURES_FUZZ_SEED", kDefaultSeed);
    std::uint64_t count = FromEnvironment("GALBURES_FUZZ_SEQUENCES", kDefaultSessions);
    std::uint64_t first = FromEnvironment("GALBURES_FUZZ_FIRST", 0);
    if (const std::optional<Shard> shard = ShardFromEnvironment()) {
        const std::uint64_t begin = first + count * (shard->index - 1) / shard->count;
        const std::uint64_t end = first + count * shard->index / shard->count;
        first = begin;
        count = end - begin;
        std::printf("part %llu of %llu: ", static_cast<unsigned long long>(shard->index),
                    static_cast<unsigned long long>(shard->count));
    }
    std::printf("seed %llu, sessions %llu to %llu\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + count - 1));
    std::fflush(stdout);

    Player player;
    int failures = 0;
    long played = 0;
    const Clock::time_point start = Clock::now();
    for (std::uint64_t index = first; index < first + count && failures < kReportedFailures;
         ++index) {
        const Plan plan = PlanSession(seed, index);
        const std::optional<Finding> finding = player.play(plan, plan.actions);
        ++played;
        if (!finding)
            continue;
        ++failures;
        const UserSession shortest = player.shrink(plan, plan.actions, finding->property);
        ADD_FAILURE() << Report(plan, *finding, shortest);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    const Tally &tally = player.tally();
    std::printf("%ld sessions (%ld played with replays), %ld actions in %.1f s\n"
                "%ld prints: %ld pages, %ld to an unwritable file, %ld messages, "
                "%ld pages read back\n"
                "%ld previews: %ld pictures, %ld messages; %ld keys on the set-up button "
                "skipped\n",
                played, tally.sessions, tally.actions, seconds, tally.prints, tally.pages,
                tally.unwritablePrints, tally.printMessages, tally.labelsRead, tally.previews,
                tally.previewPictures, tally.previewMessages, tally.skippedKeys);
    RecordProperty("sessions", static_cast<int>(played));
    RecordProperty("seconds", static_cast<int>(seconds));

    // A run in which the commands were never reached proves nothing.
    if (count >= 100) {
        EXPECT_GT(tally.prints, static_cast<long>(count / 2));
        EXPECT_GT(tally.previews, static_cast<long>(count / 4));
        EXPECT_GT(tally.pages, 0);
        EXPECT_GT(tally.unwritablePrints, 0);
    }
}

// ---- The watchers themselves -------------------------------------------------

class SessionWatch : public ::testing::Test {
protected:
    SessionWatch() { EXPECT_TRUE(pages.isValid()); }

    static UserSession Typing(int field, const QString &text)
    {
        UserSession typed = {ClickedField(field), Pressed(Qt::Key_A, Qt::ControlModifier)};
        for (QChar c : text)
            typed.push_back(Typed(c));
        return typed;
    }

    static UserSession Joined(std::initializer_list<UserSession> parts)
    {
        UserSession joined;
        for (const UserSession &part : parts)
            joined.insert(joined.end(), part.begin(), part.end());
        return joined;
    }

    PrintSetting setting{true, A4Page(), false, QStringLiteral("fr_FR")};
    QTemporaryDir pages;
    Tally tally;
};

// Overflowing and out-of-range texts, clamped or read as the minimum, are
// what the print and the preview are seen to read.
TEST_F(SessionWatch, SeesWhatThePrintAndThePreviewRead)
{
    SessionRunner runner(setting, pages.path(), tally);
    ASSERT_TRUE(runner.open());
    const UserSession session = Joined({
        {ClickedField(1), Pressed(Qt::Key_A, Qt::ControlModifier),
         Pasted(QStringLiteral("99999999999"))},
        Typing(0, QStringLiteral("0")),
        {Clicked(Kind::Print)},
        Typing(2, QStringLiteral("2000")),
        {Pressed(Qt::Key_Tab), Pressed(Qt::Key_A, Qt::ControlModifier),
         Pasted(QStringLiteral("-2147483649"))},
        Typing(1, QStringLiteral("20000")),
        {ClickedRadio(1), Clicked(Kind::Preview)},
        Typing(0, QStringLiteral("50")),
        Typing(1, QStringLiteral("10")),
        {Clicked(Kind::Print)},
    });
    for (std::size_t i = 0; i < session.size(); ++i)
        runner.perform(session[i], i);

    EXPECT_FALSE(runner.finding()) << runner.finding()->detail;
    ASSERT_EQ(runner.printsRead().size(), 2u);
    EXPECT_EQ(runner.printsRead()[0].minimum, 1); // "0" clamped on leaving the field
    EXPECT_EQ(runner.printsRead()[0].maximum, 1); // "99999999999" reads as the minimum
    EXPECT_EQ(runner.printsRead()[0].step, 1);
    EXPECT_EQ(runner.printsRead()[1].minimum, 50);
    EXPECT_EQ(runner.printsRead()[1].maximum, 10);
    EXPECT_EQ(runner.printsRead()[1].step, 1000);
    ASSERT_EQ(runner.previewsRead().size(), 1u);
    EXPECT_EQ(runner.previewsRead()[0].minimum, 1);
    EXPECT_EQ(runner.previewsRead()[0].maximum, 10000);
    EXPECT_EQ(runner.previewsRead()[0].step, 1000);
    EXPECT_TRUE(runner.previewsRead()[0].millimetres);
    EXPECT_EQ(runner.notice().texts, std::vector<std::string>{kReversedRadiiMessage});
    EXPECT_EQ(tally.pages, 2);
    EXPECT_EQ(tally.previewPictures, 1);
}

// A value that gets past the fields' clamping is caught: here it is put in
// by the program, behind the user's back, so leaving the field cannot clamp it.
TEST_F(SessionWatch, ReportsAValueOutsideTheBoundsReachingAPrint)
{
    SessionRunner runner(setting, pages.path(), tally);
    ASSERT_TRUE(runner.open());
    runner.perform(Pressed(Qt::Key_Tab), 0);
    runner.perform(Pressed(Qt::Key_Tab), 1); // the focus is on "Imprimer"
    runner.form()
        .findChild<SpinEdit *>(QStringLiteral("SpinEdit2"))
        ->setText(QStringLiteral("20001"));
    runner.perform(Clicked(Kind::Print), 2);

    ASSERT_TRUE(runner.finding());
    EXPECT_EQ(runner.finding()->property, "bounds");
    EXPECT_EQ(runner.finding()->action, 2u);
    EXPECT_NE(runner.finding()->detail.find("maximum 20001"), std::string::npos)
        << runner.finding()->detail;
}

// An error that escapes a command comes up in the platform's error box: the
// run is not held up by it, and it counts against the session.
TEST_F(SessionWatch, ReportsAnyOtherWindowThatOpensAndClosesIt)
{
    SessionRunner runner(setting, pages.path(), tally);
    ASSERT_TRUE(runner.open());
    ShowEscapedError(&runner.form(), QStringLiteral("Impression en cours"));

    ASSERT_TRUE(runner.finding());
    EXPECT_EQ(runner.finding()->property, "window");
    EXPECT_NE(runner.finding()->detail.find("Impression en cours"), std::string::npos)
        << runner.finding()->detail;
}

// The system's locale decides which decimal separator the fields take.
TEST_F(SessionWatch, TheLocaleSetsTheSeparatorTheFieldsTake)
{
    struct Row {
        const char *locale;
        const char *typed;
        const char *shown;
    };
    for (const Row &row : {Row{"fr_FR", "2.,5", "2,5"}, Row{"en_GB", "2.,5", "2.5"}}) {
        SCOPED_TRACE(row.locale);
        setting.locale = QString::fromLatin1(row.locale);
        SessionRunner runner(setting, pages.path(), tally);
        ASSERT_TRUE(runner.open());
        const UserSession typing = Typing(2, QString::fromLatin1(row.typed));
        for (std::size_t i = 0; i < typing.size(); ++i)
            runner.perform(typing[i], i);
        EXPECT_EQ(runner.form().findChild<SpinEdit *>(QStringLiteral("SpinEdit3"))->text(),
                  QString::fromLatin1(row.shown));
        EXPECT_FALSE(runner.finding());
    }
}

// Every session is the same list of actions for the same seed and index,
// and different sessions differ.
TEST(SpinFieldFuzzPlan, IsReproducible)
{
    const Plan once = PlanSession(kDefaultSeed, 17);
    const Plan again = PlanSession(kDefaultSeed, 17);
    const Plan other = PlanSession(kDefaultSeed, 18);
    EXPECT_EQ(Describe(once.actions), Describe(again.actions));
    EXPECT_EQ(SettingText(once.setting), SettingText(again.setting));
    EXPECT_NE(Describe(once.actions), Describe(other.actions));
    EXPECT_GE(once.actions.size(), static_cast<std::size_t>(kShortestSession));
    EXPECT_LE(once.actions.size(), static_cast<std::size_t>(kLongestSession));
}

} // namespace
} // namespace galbures::fuzz

namespace {

QtMessageHandler g_qtMessages = nullptr;

// The offscreen platform says this at every show of the preview.
void QuietenOffscreenNotes(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    g_qtMessages(type, context, text);
}

// What the fuzz sessions add to the tests' shared start: a crash names the
// session being played, and the offscreen platform's notes stay quiet.
class FuzzEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_qtMessages = qInstallMessageHandler(QuietenOffscreenNotes);
        galbures::fuzz::ReportCrashes();
    }
};

[[maybe_unused]] ::testing::Environment *const kFuzzEnvironment =
    ::testing::AddGlobalTestEnvironment(new FuzzEnvironment);

} // namespace
