// The real program as a screen reader meets it on the accessibility bus:
// what it is told of every control of every window, the number fields'
// names and values, the message boxes, the preview, and that no question
// about a field's text (any piece, at any offset) leaves it without an
// answer.

#include "AtspiSession.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace galbures::test {
namespace {

using namespace std::chrono_literals;

const QString kMainTitle = QStringLiteral("Galbures");
const auto kAppear = 20s;
const char *const kCalibrationTitle = "Étalonnage de l'imprimante";
const char *const kNote = "Choisis l'unité de mesure des rayons (par défaut : centimètres).";

// One session for the whole run: libatspi connects to one bus per process.
AtspiSession *g_session = nullptr;

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_session = new AtspiSession; }
    void TearDown() override
    {
        delete g_session;
        g_session = nullptr;
    }
};
::testing::Environment *const kSession =
    ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

class ScreenReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(g_session, nullptr);
        app = g_session->startProgram(QStringLiteral(GALBURES_EXECUTABLE), kMainTitle);
        main = WaitFor(app, Is(ATSPI_ROLE_FRAME, "Galbures"), kAppear);
        ASSERT_TRUE(main) << "no main window on the bus";
        const auto window = g_session->x().waitForWindow(kMainTitle, kAppear);
        ASSERT_TRUE(window);
        g_session->x().focus(*window);
    }

    void keys(const QStringList &typed)
    {
        g_session->x().pressKeys(typed);
        AtspiSession::pump(300);
    }

    // The window or box that comes up, found on the bus by the start of its
    // name.
    Node waitForWindow(AtspiRole role, const std::string &name)
    {
        Node found = WaitFor(
            app,
            [&](const Node &n) {
                return ParentOf(n) && RoleOf(ParentOf(n)) == ATSPI_ROLE_APPLICATION &&
                       RoleOf(n) == role && NameOf(n).rfind(name, 0) == 0 &&
                       HasState(n, ATSPI_STATE_SHOWING);
            },
            kAppear);
        return found;
    }

    // Tabs through the window until a control that `wanted` accepts has the
    // keyboard; false when none did within a round of a few controls.
    bool tabTo(const Node &window, const std::function<bool(const Node &)> &wanted)
    {
        for (int i = 0; i < 8; ++i) {
            if (WaitFor(
                    window,
                    [&](const Node &n) { return HasState(n, ATSPI_STATE_FOCUSED) && wanted(n); },
                    1s))
                return true;
            keys({QStringLiteral("Tab")});
        }
        return false;
    }

    Node app;
    Node main;
};

bool IsTextField(const Node &n) { return RoleOf(n) == ATSPI_ROLE_TEXT; }

bool Interactive(const Node &node)
{
    static const std::set<AtspiRole> roles = {ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_RADIO_BUTTON,
                                              ATSPI_ROLE_CHECK_BOX,   ATSPI_ROLE_COMBO_BOX,
                                              ATSPI_ROLE_SPIN_BUTTON, ATSPI_ROLE_TEXT,
                                              ATSPI_ROLE_ENTRY,       ATSPI_ROLE_SCROLL_BAR,
                                              ATSPI_ROLE_SLIDER,      ATSPI_ROLE_TOGGLE_BUTTON};
    return HasState(node, ATSPI_STATE_SHOWING) &&
           (roles.count(RoleOf(node)) > 0 || HasState(node, ATSPI_STATE_FOCUSABLE));
}

// Names Qt or a toolkit gives when nobody named a control.
bool LooksUnnamed(const std::string &name)
{
    static const std::set<std::string> english = {
        "", "text", "Cancel", "Open", "Save", "Close", "Browse", "Apply", "Help", "Yes", "No"};
    return english.count(name) > 0;
}

// Every interactive control of the window, with the name it is told by.
std::vector<std::string> UnnamedControls(const Node &window)
{
    std::vector<std::string> unnamed;
    for (const Node &control : FindAll(window, Interactive))
        if (LooksUnnamed(NameOf(control)))
            unnamed.push_back(Describe(control));
    return unnamed;
}

struct Field {
    const char *name;
    double value, minimum, maximum, step;
};

TEST_F(ScreenReader, MainWindowNamesItsFieldsWithTheirValuesAndGroupsTheUnit)
{
    EXPECT_EQ(UnnamedControls(main), std::vector<std::string>{});

    for (const Field &f : {Field{"Minimum", 10, 1, 10000, 1}, Field{"Maximum", 50, 1, 10000, 1},
                           Field{"Incrément", 1, 1, 1000, 1}}) {
        SCOPED_TRACE(f.name);
        const std::vector<Node> found = FindAll(main, Is(ATSPI_ROLE_SPIN_BUTTON, f.name));
        ASSERT_EQ(found.size(), 1u);
        const Node field = found.front();
        const std::vector<Node> labels = RelatedBy(field, ATSPI_RELATION_LABELLED_BY);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(RoleOf(labels.front()), ATSPI_ROLE_LABEL);
        EXPECT_EQ(NameOf(labels.front()), f.name);

        AtspiValue *value = atspi_accessible_get_value_iface(field.get());
        ASSERT_NE(value, nullptr);
        GError *error = nullptr;
        EXPECT_EQ(atspi_value_get_current_value(value, &error), f.value);
        EXPECT_EQ(atspi_value_get_minimum_value(value, &error), f.minimum);
        EXPECT_EQ(atspi_value_get_maximum_value(value, &error), f.maximum);
        EXPECT_EQ(atspi_value_get_minimum_increment(value, &error), f.step);
        EXPECT_EQ(error, nullptr);
        g_object_unref(value);

        std::vector<std::string> arrows;
        for (const Node &arrow : ChildrenOf(field)) {
            EXPECT_EQ(RoleOf(arrow), ATSPI_ROLE_PUSH_BUTTON);
            arrows.push_back(NameOf(arrow));
        }
        EXPECT_EQ(arrows, (std::vector<std::string>{"Augmenter", "Diminuer"}));
    }

    // The two units, together, named and described by the note beside them.
    const std::vector<Node> groups = FindAll(main, Is(ATSPI_ROLE_PANEL, "Unité"));
    ASSERT_EQ(groups.size(), 1u);
    const Node unit = groups.front();
    EXPECT_EQ(DescriptionOf(unit), kNote);
    const std::vector<Node> notes = RelatedBy(unit, ATSPI_RELATION_LABELLED_BY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(NameOf(notes.front()), kNote);
    std::vector<std::string> choices;
    int index = 0;
    for (const Node &choice : ChildrenOf(unit)) {
        EXPECT_EQ(RoleOf(choice), ATSPI_ROLE_RADIO_BUTTON);
        EXPECT_EQ(NameOf(ParentOf(choice)), "Unité");
        GError *error = nullptr;
        EXPECT_EQ(atspi_accessible_get_index_in_parent(choice.get(), &error), index++);
        choices.push_back(NameOf(choice));
    }
    EXPECT_EQ(choices, (std::vector<std::string>{"Centimètres", "Millimètres"}));
}

// The focus starts in the minimum field: Up steps it, and the screen reader
// hears of the new value.
std::vector<double> g_values;
void NoteValue(AtspiEvent *event, void *)
{
    if (AtspiValue *value = atspi_accessible_get_value_iface(event->source)) {
        g_values.push_back(atspi_value_get_current_value(value, nullptr));
        g_object_unref(value);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

TEST_F(ScreenReader, NumberFieldsTellOfTheirNewValue)
{
    AtspiEventListener *listener = atspi_event_listener_new(NoteValue, nullptr, nullptr);
    GError *error = nullptr;
    ASSERT_TRUE(
        atspi_event_listener_register(listener, "object:property-change:accessible-value", &error));
    std::vector<double> heard;
    for (const char *key : {"Up", "Up", "Down"}) {
        g_values.clear();
        keys({QString::fromLatin1(key)});
        QElapsedTimer waited;
        waited.start();
        while (g_values.empty() && waited.elapsed() < 5000)
            AtspiSession::pump(50);
        heard.insert(heard.end(), g_values.begin(), g_values.end());
    }
    atspi_event_listener_deregister(listener, "object:property-change:accessible-value", nullptr);
    g_object_unref(listener);
    EXPECT_EQ(heard, (std::vector<double>{11, 12, 11}));
}

// ---- No question about a field's text goes unanswered

struct Ask {
    const char *name;
    AtspiTextRange *(*call)(AtspiText *, gint, AtspiTextBoundaryType, GError **);
};

const Ask kAsks[] = {{"before", atspi_text_get_text_before_offset},
                     {"at", atspi_text_get_text_at_offset},
                     {"after", atspi_text_get_text_after_offset}};

const std::pair<AtspiTextBoundaryType, const char *> kBoundaries[] = {
    {ATSPI_TEXT_BOUNDARY_CHAR, "character"},
    {ATSPI_TEXT_BOUNDARY_WORD_START, "word start"},
    {ATSPI_TEXT_BOUNDARY_WORD_END, "word end"},
    {ATSPI_TEXT_BOUNDARY_SENTENCE_START, "sentence start"},
    {ATSPI_TEXT_BOUNDARY_SENTENCE_END, "sentence end"},
    {ATSPI_TEXT_BOUNDARY_LINE_START, "line start"},
    {ATSPI_TEXT_BOUNDARY_LINE_END, "line end"},
};

// Every piece at every offset (the end included) of every text of the
// window, each answered within the bus's time limit, inside the text.
// Returns how many text objects were asked.
int AskEveryPiece(const Node &window)
{
    int asked = 0;
    for (const Node &node : FindAll(window, [](const Node &n) {
             AtspiText *text = atspi_accessible_get_text_iface(n.get());
             if (text)
                 g_object_unref(text);
             return text != nullptr && RoleOf(n) != ATSPI_ROLE_LABEL;
         })) {
        AtspiText *text = atspi_accessible_get_text_iface(node.get());
        GError *error = nullptr;
        const gint count = atspi_text_get_character_count(text, &error);
        EXPECT_EQ(error, nullptr) << Describe(node);
        ++asked;
        for (const auto &[boundary, boundaryName] : kBoundaries)
            for (const Ask &ask : kAsks)
                for (gint offset = -1; offset <= count; ++offset) {
                    error = nullptr;
                    AtspiTextRange *range = ask.call(text, offset, boundary, &error);
                    const std::string where = Describe(node) + " text of " + std::to_string(count) +
                                              ", " + boundaryName + " " + ask.name + " offset " +
                                              std::to_string(offset);
                    if (error) {
                        ADD_FAILURE() << "no answer: " << where << ": " << error->message;
                        g_error_free(error);
                        g_object_unref(text);
                        return asked; // the program no longer answers
                    }
                    if (!range) {
                        ADD_FAILURE() << "no range: " << where;
                        continue;
                    }
                    EXPECT_GE(range->start_offset, 0) << where;
                    EXPECT_LE(range->start_offset, range->end_offset) << where;
                    EXPECT_LE(range->end_offset, count) << where;
                    g_free(range->content);
                    g_free(range);
                }
        g_object_unref(text);
    }
    return asked;
}

TEST_F(ScreenReader, EveryFieldAnswersEveryPieceOfItsTextInTime)
{
    // As it opens, then with the minimum field emptied.
    EXPECT_EQ(AskEveryPiece(main), 3);
    keys({QStringLiteral("BackSpace")});
    const std::vector<Node> minimum = FindAll(main, Is(ATSPI_ROLE_SPIN_BUTTON, "Minimum"));
    ASSERT_EQ(minimum.size(), 1u);
    AtspiText *text = atspi_accessible_get_text_iface(minimum.front().get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(atspi_text_get_character_count(text, nullptr), 0) << "the field was not emptied";
    g_object_unref(text);
    EXPECT_EQ(AskEveryPiece(main), 3);

    // The printer set-up form: its queue's lines, read only, and its lists.
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
          QStringLiteral("space")});
    const Node setUp = waitForWindow(ATSPI_ROLE_DIALOG, "Paramètres d'impression");
    ASSERT_TRUE(setUp) << "no set-up form";
    EXPECT_GE(AskEveryPiece(setUp), 8);

    // The calibration of its queue: the two measures.
    keys({QStringLiteral("alt+t")});
    const Node calibration = waitForWindow(ATSPI_ROLE_DIALOG, kCalibrationTitle);
    ASSERT_TRUE(calibration);
    ASSERT_TRUE(tabTo(calibration, IsTextField)) << "no measure field in " << Describe(calibration);
    keys({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("comma"),
          QStringLiteral("5")});
    EXPECT_GE(AskEveryPiece(calibration), 2);
}

// ---- Every window and message

TEST_F(ScreenReader, EveryWindowNamesItsControlsAndMessagesAreAlerts)
{
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
          QStringLiteral("space")});
    const Node setUp = waitForWindow(ATSPI_ROLE_DIALOG, "Paramètres d'impression");
    ASSERT_TRUE(setUp);
    EXPECT_EQ(UnnamedControls(setUp), std::vector<std::string>{});
    // The lists are named by their labels and tell their current item.
    for (const char *list : {"Nom", "Taille", "Résolution"}) {
        SCOPED_TRACE(list);
        const std::vector<Node> found = FindAll(setUp, Is(ATSPI_ROLE_COMBO_BOX, list));
        ASSERT_EQ(found.size(), 1u);
        AtspiText *text = atspi_accessible_get_text_iface(found.front().get());
        ASSERT_NE(text, nullptr);
        const std::string current = [&] {
            gchar *all = atspi_text_get_text(text, 0, -1, nullptr);
            std::string kept = all ? all : "";
            g_free(all);
            return kept;
        }();
        g_object_unref(text);
        EXPECT_FALSE(current.empty());
        EXPECT_NE(current, list);
    }

    // Calibration; its message when only one measure is typed.
    keys({QStringLiteral("alt+t")});
    const Node calibration = waitForWindow(ATSPI_ROLE_DIALOG, kCalibrationTitle);
    ASSERT_TRUE(calibration);
    ASSERT_TRUE(tabTo(calibration, IsTextField)) << "no measure field in " << Describe(calibration);
    EXPECT_EQ(UnnamedControls(calibration), std::vector<std::string>{});
    keys({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("Return")});
    const Node both = waitForWindow(ATSPI_ROLE_ALERT, "");
    ASSERT_TRUE(both) << "no alert for a single measure";
    EXPECT_FALSE(
        FindAll(both, Is(ATSPI_ROLE_LABEL, "Tapez les longueurs mesurées des deux barres."))
            .empty())
        << "the alert does not carry its text";
    EXPECT_EQ(UnnamedControls(both), std::vector<std::string>{});
    keys({QStringLiteral("Return"), QStringLiteral("Escape"), QStringLiteral("Escape")});
    QElapsedTimer closing;
    closing.start();
    while (HasState(setUp, ATSPI_STATE_SHOWING) && closing.elapsed() < 10000)
        AtspiSession::pump(100);
    ASSERT_FALSE(HasState(setUp, ATSPI_STATE_SHOWING)) << "the set-up form did not close";

    // Reversed radii: the exchange message, then the preview. The keyboard
    // comes back to "Paramètres d'impression".
    g_session->x().focus(*g_session->x().waitForWindow(kMainTitle, kAppear));
    keys({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
          QStringLiteral("ctrl+a"), QStringLiteral("6"), QStringLiteral("0")});
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
          QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    const Node exchange = waitForWindow(ATSPI_ROLE_ALERT, "Galbures");
    ASSERT_TRUE(exchange) << "no alert for reversed radii";
    EXPECT_FALSE(
        FindAll(
            exchange,
            Is(ATSPI_ROLE_LABEL,
               "Le maximum étant inférieur au minimum, le maximum et le minimum seront inversés !"))
            .empty());
    keys({QStringLiteral("Return")});

    const Node preview = waitForWindow(ATSPI_ROLE_DIALOG, "Galbures - Aperçu avant impression");
    ASSERT_TRUE(preview) << "no preview";
    EXPECT_EQ(UnnamedControls(preview), std::vector<std::string>{});
    const std::string opened = DescriptionOf(preview);
    // The radii exchanged, 60 down to 50 cm by 1: eleven arcs, each wider
    // than the paper.
    EXPECT_NE(opened.find("11 arcs, tous coupés par les bords de la page."), std::string::npos)
        << opened;
    EXPECT_NE(opened.find("Page A4"), std::string::npos) << opened;
    EXPECT_NE(opened.find("Zoom\u00a0: 100\u00a0%"), std::string::npos) << opened;
    EXPECT_NE(opened.find("Ctrl++"), std::string::npos) << opened;
    std::vector<std::string> bars;
    for (const Node &bar :
         FindAll(preview, [](const Node &n) { return RoleOf(n) == ATSPI_ROLE_SCROLL_BAR; }))
        bars.push_back(NameOf(bar));
    std::sort(bars.begin(), bars.end());
    EXPECT_EQ(bars, (std::vector<std::string>{"Défilement horizontal", "Défilement vertical"}));

    keys({QStringLiteral("ctrl+minus")});
    QElapsedTimer waited;
    waited.start();
    std::string zoomed = DescriptionOf(preview);
    while (zoomed == opened && waited.elapsed() < 5000) {
        AtspiSession::pump(100);
        zoomed = DescriptionOf(preview);
    }
    EXPECT_NE(zoomed.find("Zoom\u00a0: 66,67\u00a0%"), std::string::npos) << zoomed;
}

} // namespace
} // namespace galbures::test
