// The real program as a screen reader meets it on the accessibility bus:
// what it is told of every control of every window, the number fields'
// names and values, the message boxes, the preview, that no question
// about a field's text (any piece, at any offset) leaves it without an
// answer, that every field's text is read whole, that only typing's edits
// reach a field, and the outcomes it is told of.

#include "AtspiSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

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
// The private spooler's default queue.
const char *const kQueue = "galbures";

// One session for the whole run: libatspi connects to one bus per process.
AtspiSession *g_session = nullptr;

// The environment object is registered during static initialisation, but the session is made in
// SetUp, when gtest begins the run. Gtest takes ownership of the registered environment, so
// nothing here deletes it.
class SessionEnvironment : public ::testing::Environment {
public:
    // If the constructor throws, the assignment never happens and g_session stays null, which the
    // fixture checks before using it.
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

    // Pumping after the keys lets the bus's signals in, so that what is read next is not what the
    // cache held before them. Value events may therefore already be delivered by the time this
    // returns.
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
                // The parent is checked for null before its role is asked. Requiring an
                // application as parent keeps to top-level windows, and rfind with position 0 is a
                // prefix test: "Galbures" also accepts a longer title that begins so, and the role
                // then tells an alert from a dialog.
                return ParentOf(n) && RoleOf(ParentOf(n)) == ATSPI_ROLE_APPLICATION &&
                       RoleOf(n) == role && NameOf(n).rfind(name, 0) == 0 &&
                       HasState(n, ATSPI_STATE_SHOWING);
            },
            kAppear);
        // Null when nothing matched within kAppear; callers assert on it.
        return found;
    }

    // The set-up form's PDF file field, reached by its shortcut, with the
    // file chosen as the destination; none when it did not show.
    Node choosePdfFile(const Node &setUp)
    {
        keys({QStringLiteral("alt+n"), QStringLiteral("End")});
        return WaitFor(
            setUp,
            [](const Node &n) {
                return RoleOf(n) == ATSPI_ROLE_TEXT && NameOf(n) == "Fichier PDF" &&
                       HasState(n, ATSPI_STATE_SHOWING);
            },
            kAppear);
    }

    // Tabs through the window until a control that `wanted` accepts has the
    // keyboard; false when none did within a round of a few controls.
    bool tabTo(const Node &window, const std::function<bool(const Node &)> &wanted)
    {
        // The focus is examined before each Tab, so a control that already has it is accepted
        // without moving, and one up to seven Tabs away is found. A complete miss costs about ten
        // seconds: eight waits of 1 s and eight pumps of 300 ms.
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

// Plain line edits only: the number fields have the spin button role and are not matched.
bool IsTextField(const Node &n) { return RoleOf(n) == ATSPI_ROLE_TEXT; }

// Either test is enough: a listed role counts even if the control cannot take the focus, and a
// focusable control counts even if its role is not listed. Hidden controls are left out.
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
    // The program's captions are in French, so one of these English words means a default text was
    // left in place. The whole name must match, case included.
    static const std::set<std::string> english = {
        "", "text", "Cancel", "Open", "Save", "Close", "Browse", "Apply", "Help", "Yes", "No"};
    return english.count(name) > 0;
}

// Every interactive control of the window, with the name it is told by.
std::vector<std::string> UnnamedControls(const Node &window)
{
    // Holds the path of each control at fault rather than a count, so comparing it with an empty
    // list prints which controls need a name.
    std::vector<std::string> unnamed;
    for (const Node &control : FindAll(window, Interactive))
        if (LooksUnnamed(NameOf(control)))
            unnamed.push_back(Describe(control));
    return unnamed;
}

// The numbers are doubles because the bus gives values as doubles. Those used here are whole and
// exactly representable, so they can be compared with EXPECT_EQ.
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
        // One match exactly: a second spin button of the same name would leave the user unable to
        // tell them apart, and none would make front() invalid.
        ASSERT_EQ(found.size(), 1u);
        const Node field = found.front();
        // The name must be backed by a relation to a real label, not only be a string set on the
        // field.
        const std::vector<Node> labels = RelatedBy(field, ATSPI_RELATION_LABELLED_BY);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(RoleOf(labels.front()), ATSPI_ROLE_LABEL);
        EXPECT_EQ(NameOf(labels.front()), f.name);

        // The interface comes with a reference of its own, given back by g_object_unref after the
        // reads.
        AtspiValue *value = atspi_accessible_get_value_iface(field.get());
        ASSERT_NE(value, nullptr);
        // Shared by the four reads below; it is still null at the end only if none of them
        // reported an error.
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
        // The comparison covers the count and the order too: the arrow that increases comes first.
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
    // The tree is checked both ways: each choice must give the group as its parent and an index
    // equal to its place in the list, 0 for "Centimètres" and 1 for "Millimètres".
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
// Runs from within pump(), so g_values needs no lock. The value is asked of the event's source
// instead of being taken from the event, as a screen reader would do on hearing of the change. The
// callback owns the event and frees it even when the source has no value interface.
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
    // Registered before the first key, since a change made earlier would go unheard.
    AtspiEventListener *listener = atspi_event_listener_new(NoteValue, nullptr, nullptr);
    GError *error = nullptr;
    ASSERT_TRUE(
        atspi_event_listener_register(listener, "object:property-change:accessible-value", &error));
    std::vector<double> heard;
    for (const char *key : {"Up", "Up", "Down"}) {
        // Cleared before the key, not after: keys() pumps the bus, so the event may arrive inside
        // it.
        g_values.clear();
        keys({QString::fromLatin1(key)});
        QElapsedTimer waited;
        waited.start();
        // Stops at the first value heard, or after 5 seconds. A silent step then adds nothing to
        // `heard`, and the final comparison fails.
        while (g_values.empty() && waited.elapsed() < 5000)
            AtspiSession::pump(50);
        // Takes whatever arrived, not just the last value, so a step announced twice would show up
        // as an extra number.
        heard.insert(heard.end(), g_values.begin(), g_values.end());
    }
    // Deregistered before the reference is dropped, so no later event reaches NoteValue.
    atspi_event_listener_deregister(listener, "object:property-change:accessible-value", nullptr);
    g_object_unref(listener);
    // From 10, Up gives 11, Up gives 12 and Down gives 11: one event for each key, in order.
    EXPECT_EQ(heard, (std::vector<double>{11, 12, 11}));
}

// ---- No question about a field's text goes unanswered

struct Ask {
    // The three libatspi calls share one signature, so a pointer lets the same loop run them; the
    // name serves only the failure messages.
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
    // Labels are left out although they may have a text interface. The reference taken for the
    // test is released at once, and afterwards only the pointer's nullness is used.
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
        // Each text gets 7 boundaries × 3 calls × (count + 2) offsets. For "10" the offsets are
        // -1, 0, 1 and 2, which makes 84 questions; for an empty field they are -1 and 0, which
        // makes 42.
        for (const auto &[boundary, boundaryName] : kBoundaries)
            for (const Ask &ask : kAsks)
                for (gint offset = -1; offset <= count; ++offset) {
                    // GLib requires a null error on entry, so it is reset before every call.
                    error = nullptr;
                    AtspiTextRange *range = ask.call(text, offset, boundary, &error);
                    const std::string where = Describe(node) + " text of " + std::to_string(count) +
                                              ", " + boundaryName + " " + ask.name + " offset " +
                                              std::to_string(offset);
                    if (error) {
                        ADD_FAILURE() << "no answer: " << where << ": " << error->message;
                        g_error_free(error);
                        // The normal release at the end of the loop is skipped by this return, so
                        // the reference is given back here.
                        g_object_unref(text);
                        return asked; // the program no longer answers
                    }
                    if (!range) {
                        ADD_FAILURE() << "no range: " << where;
                        continue;
                    }
                    // An empty range is a valid answer, as where there is nothing after the last
                    // word, but it must still lie within the text: 0 ≤ start ≤ end ≤ count. A
                    // start of -1 fails.
                    EXPECT_GE(range->start_offset, 0) << where;
                    EXPECT_LE(range->start_offset, range->end_offset) << where;
                    EXPECT_LE(range->end_offset, count) << where;
                    // The content is allocated apart from the range and has to be freed before it.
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
    // One BackSpace clears two digits only if the whole text was selected. This check proves that
    // the second round really asks about an empty text.
    EXPECT_EQ(atspi_text_get_character_count(text, nullptr), 0) << "the field was not emptied";
    g_object_unref(text);
    EXPECT_EQ(AskEveryPiece(main), 3);

    // The printer set-up form: its queue's lines, read only, and its lists.
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
          QStringLiteral("space")});
    const Node setUp = waitForWindow(ATSPI_ROLE_DIALOG, "Paramètres d'impression");
    ASSERT_TRUE(setUp) << "no set-up form";
    // AskEveryPiece checks nothing when it finds no text, so the minimum count keeps an empty
    // search from passing.
    EXPECT_GE(AskEveryPiece(setUp), 8);

    // The calibration of its queue: the two measures.
    keys({QStringLiteral("alt+t")});
    const Node calibration = waitForWindow(ATSPI_ROLE_DIALOG, kCalibrationTitle);
    ASSERT_TRUE(calibration);
    // The form may open with the focus on another control, so the field is reached by its role and
    // not by a fixed number of Tabs.
    ASSERT_TRUE(tabTo(calibration, IsTextField)) << "no measure field in " << Describe(calibration);
    // Types "100,5", so that the questions also meet a separator inside a number.
    keys({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("comma"),
          QStringLiteral("5")});
    EXPECT_GE(AskEveryPiece(calibration), 2);
}

// ---- Every window and message

TEST_F(ScreenReader, EveryWindowNamesItsControlsAndMessagesAreAlerts)
{
    // From the minimum field, three Tabs reach the button that opens the set-up form, and space
    // presses it.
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
        // The text is copied into a std::string so that the buffer from libatspi can be freed at
        // once. An end of -1 asks for everything up to the end of the text.
        const std::string current = [&] {
            gchar *all = atspi_text_get_text(text, 0, -1, nullptr);
            std::string kept = all ? all : "";
            g_free(all);
            return kept;
        }();
        g_object_unref(text);
        EXPECT_FALSE(current.empty());
        // The text must be the chosen item; repeating the list's own name would tell the user
        // nothing about the choice.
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
    // Return closes the alert, then one Escape closes the calibration and another the set-up form.
    keys({QStringLiteral("Return"), QStringLiteral("Escape"), QStringLiteral("Escape")});
    QElapsedTimer closing;
    closing.start();
    // The main window gets the focus only once the form is gone; keys typed earlier could still go
    // to the form.
    while (HasState(setUp, ATSPI_STATE_SHOWING) && closing.elapsed() < 10000)
        AtspiSession::pump(100);
    ASSERT_FALSE(HasState(setUp, ATSPI_STATE_SHOWING)) << "the set-up form did not close";

    // Reversed radii: the exchange message, then the preview. The keyboard
    // comes back to "Paramètres d'impression".
    g_session->x().focus(*g_session->x().waitForWindow(kMainTitle, kAppear));
    // The focus is back on the button, so three Shift+Tab return to the minimum field. Ctrl+A
    // selects the old text so that "60" replaces it, which puts the minimum above the maximum of
    // 50.
    keys({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
          QStringLiteral("ctrl+a"), QStringLiteral("6"), QStringLiteral("0")});
    // Five Tabs from the minimum field, two beyond the set-up button, lead to the button that
    // opens the preview.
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
    // Kept for comparison: the zoom step below is recognised by this text changing.
    const std::string opened = DescriptionOf(preview);
    // The radii exchanged, 60 down to 50 cm by 1: eleven arcs, each wider
    // than the paper.
    EXPECT_NE(opened.find("11 arcs, tous coupés par les bords de la page."), std::string::npos)
        << opened;
    EXPECT_NE(opened.find("Page A4"), std::string::npos) << opened;
    // The spaces before the colon and the percent sign are no-break spaces, so a search with plain
    // ones would not match.
    EXPECT_NE(opened.find("Zoom\u00a0: 100\u00a0%"), std::string::npos) << opened;
    EXPECT_NE(opened.find("Ctrl++"), std::string::npos) << opened;
    std::vector<std::string> bars;
    for (const Node &bar :
         FindAll(preview, [](const Node &n) { return RoleOf(n) == ATSPI_ROLE_SCROLL_BAR; }))
        bars.push_back(NameOf(bar));
    // Sorted so that the check does not depend on the order in which the tree lists the bars.
    std::sort(bars.begin(), bars.end());
    EXPECT_EQ(bars, (std::vector<std::string>{"Défilement horizontal", "Défilement vertical"}));

    keys({QStringLiteral("ctrl+minus")});
    QElapsedTimer waited;
    waited.start();
    std::string zoomed = DescriptionOf(preview);
    // The description may change some time after the key, so it is read again for up to 5 seconds.
    // If it never changes, the expectation below fails and prints it.
    while (zoomed == opened && waited.elapsed() < 5000) {
        AtspiSession::pump(100);
        zoomed = DescriptionOf(preview);
    }
    EXPECT_NE(zoomed.find("Zoom\u00a0: 66,67\u00a0%"), std::string::npos) << zoomed;
}

// ---- Text read whole, selections, edits

// A node's text interface, released with the holder.
using TextOf = std::unique_ptr<AtspiText, void (*)(gpointer)>;
TextOf TextInterface(const Node &node)
{
    return TextOf(atspi_accessible_get_text_iface(node.get()), g_object_unref);
}

std::string WholeText(const Node &node)
{
    TextOf text = TextInterface(node);
    return text ? TakeText(atspi_text_get_text(text.get(), 0, -1, nullptr)) : std::string();
}

// The text as Orca reads a field: run of attributes after run, from offset
// 0 to the character count, each run taken from the later of its start and
// the offset asked, the next offset the later of its end and the one after;
// the runs joined into one range, whose text is what is spoken.
std::string ReadRunByRun(const Node &node)
{
    TextOf text = TextInterface(node);
    if (!text)
        return "(no text)";
    GError *error = nullptr;
    const gint count = atspi_text_get_character_count(text.get(), &error);
    CheckBusCall(error, "character count");
    gint first = -1, last = -1;
    for (gint offset = 0; offset < count;) {
        gint start = 0, end = 0;
        GHashTable *run =
            atspi_text_get_attribute_run(text.get(), offset, FALSE, &start, &end, &error);
        CheckBusCall(error, "attribute run");
        if (run)
            g_hash_table_unref(run);
        if (first < 0)
            first = std::max(start, offset);
        last = end;
        offset = std::max(end, offset + 1);
    }
    if (first < 0)
        return std::string();
    return TakeText(atspi_text_get_text(text.get(), first, last, nullptr));
}

std::string EditableDo(const Node &node,
                       const std::function<void(AtspiEditableText *, GError **)> &edit)
{
    AtspiEditableText *editable = atspi_accessible_get_editable_text_iface(node.get());
    if (!editable)
        return "(not editable)";
    GError *error = nullptr;
    edit(editable, &error);
    g_object_unref(editable);
    CheckBusCall(error, "edit");
    AtspiSession::pump(200);
    return WholeText(node);
}

std::string SetContents(const Node &node, const std::string &text)
{
    return EditableDo(node, [&](AtspiEditableText *e, GError **error) {
        atspi_editable_text_set_text_contents(e, text.c_str(), error);
    });
}

std::string InsertAt(const Node &node, int offset, const std::string &text)
{
    return EditableDo(node, [&](AtspiEditableText *e, GError **error) {
        atspi_editable_text_insert_text(e, offset, text.c_str(),
                                        static_cast<gint>(g_utf8_strlen(text.c_str(), -1)), error);
    });
}

std::string Delete(const Node &node, int start, int end)
{
    return EditableDo(node, [&](AtspiEditableText *e, GError **error) {
        atspi_editable_text_delete_text(e, start, end, error);
    });
}

Node Only(const Node &root, AtspiRole role, const std::string &name)
{
    const std::vector<Node> found = FindAll(root, Is(role, name));
    return found.size() == 1 ? found.front() : nullptr;
}

bool Showing(const Node &n) { return HasState(n, ATSPI_STATE_SHOWING); }

TEST_F(ScreenReader, EveryFieldIsReadWholeListsSelectNothingAndOnlyTypingsEditsGetIn)
{
    // The number fields, one emptied; typing's checks on what comes through the bus.
    const Node minimum = Only(main, ATSPI_ROLE_SPIN_BUTTON, "Minimum");
    ASSERT_TRUE(minimum);
    EXPECT_EQ(ReadRunByRun(minimum), "10");
    EXPECT_EQ(ReadRunByRun(Only(main, ATSPI_ROLE_SPIN_BUTTON, "Maximum")), "50");
    EXPECT_EQ(ReadRunByRun(Only(main, ATSPI_ROLE_SPIN_BUTTON, "Incrément")), "1");
    EXPECT_EQ(InsertAt(minimum, 0, "x7"), "710") << "what cannot be typed is left out";
    EXPECT_EQ(Delete(minimum, 0, 1), "10");
    keys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    EXPECT_EQ(WholeText(minimum), "");
    EXPECT_EQ(ReadRunByRun(minimum), "");

    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
          QStringLiteral("space")});
    const Node setUp = waitForWindow(ATSPI_ROLE_DIALOG, "Paramètres d'impression");
    ASSERT_TRUE(setUp) << "no set-up form";

    // Every line and list of the queue shown: read whole, the lists with
    // nothing selected, the read-only lines untouched by the bus's edits.
    int lines = 0, lists = 0;
    for (const Node &field : FindAll(setUp, [](const Node &n) {
             return Showing(n) &&
                    (RoleOf(n) == ATSPI_ROLE_TEXT || RoleOf(n) == ATSPI_ROLE_COMBO_BOX);
         })) {
        SCOPED_TRACE(Describe(field));
        const std::string whole = WholeText(field);
        EXPECT_EQ(ReadRunByRun(field), whole);
        TextOf text = TextInterface(field);
        ASSERT_TRUE(text);
        EXPECT_EQ(atspi_text_get_character_count(text.get(), nullptr),
                  static_cast<gint>(g_utf8_strlen(whole.c_str(), -1)));
        if (RoleOf(field) == ATSPI_ROLE_COMBO_BOX) {
            ++lists;
            EXPECT_FALSE(whole.empty());
            EXPECT_EQ(atspi_text_get_n_selections(text.get(), nullptr), 0);
        } else if (HasState(field, ATSPI_STATE_READ_ONLY)) {
            ++lines;
            EXPECT_EQ(InsertAt(field, 0, "X"), whole);
            EXPECT_EQ(Delete(field, 0, 1), whole);
            EXPECT_EQ(SetContents(field, "X"), whole);
        }
    }
    EXPECT_GE(lists, 3);
    // État, Type, Emplacement, Commentaire.
    EXPECT_EQ(lines, 4);

    // The PDF file: a name with an emoji, counted in characters.
    const Node file = choosePdfFile(setUp);
    ASSERT_TRUE(file) << "no PDF file field";
    const std::string named = "\U0001F642 été.pdf";
    ASSERT_EQ(SetContents(file, named), named);
    EXPECT_EQ(ReadRunByRun(file), named);
    TextOf text = TextInterface(file);
    EXPECT_EQ(atspi_text_get_character_count(text.get(), nullptr), 9);
    EXPECT_EQ(TakeText(atspi_text_get_text(text.get(), 2, 5, nullptr)), "été");
    AtspiTextRange *range =
        atspi_text_get_text_at_offset(text.get(), 3, ATSPI_TEXT_BOUNDARY_WORD_START, nullptr);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(std::string(range->content), "été");
    EXPECT_EQ(range->start_offset, 2);
    EXPECT_EQ(range->end_offset, 5);
    g_free(range->content);
    g_free(range);
    // Where Am I on the field reads the selected text of the window: the
    // file's name, never a list's item.
    int selected = 0;
    for (const Node &n : FindAll(setUp, [](const Node &n) { return Showing(n); }))
        if (TextOf t = TextInterface(n); t && atspi_text_get_n_selections(t.get(), nullptr) > 0)
            ++selected;
    EXPECT_LE(selected, 1);
    keys({QStringLiteral("Escape")});
}

// Events of one type that a listener on the bus receives, with the name
// and role of their source and the text they carry.
struct HeardEvent {
    std::string type;
    AtspiRole role;
    std::string name;
    int detail1;
    std::string text;
};
std::vector<HeardEvent> g_heard;
void NoteEvent(AtspiEvent *event, void *)
{
    HeardEvent heard{event->type ? event->type : "", ATSPI_ROLE_INVALID, "", event->detail1, ""};
    if (event->source) {
        heard.role = atspi_accessible_get_role(event->source, nullptr);
        heard.name = TakeText(atspi_accessible_get_name(event->source, nullptr));
    }
    if (G_VALUE_HOLDS_STRING(&event->any_data))
        heard.text =
            g_value_get_string(&event->any_data) ? g_value_get_string(&event->any_data) : "";
    g_heard.push_back(heard);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

class Listening {
public:
    explicit Listening(std::vector<std::string> types)
        : m_types(std::move(types))
        , m_listener(atspi_event_listener_new(NoteEvent, nullptr, nullptr))
    {
        g_heard.clear();
        for (const std::string &type : m_types)
            atspi_event_listener_register(m_listener, type.c_str(), nullptr);
        AtspiSession::pump(300);
    }
    ~Listening()
    {
        for (const std::string &type : m_types)
            atspi_event_listener_deregister(m_listener, type.c_str(), nullptr);
        g_object_unref(m_listener);
    }

    // The names of the notifications shown so far.
    static std::vector<std::string> notifications()
    {
        std::vector<std::string> names;
        for (const HeardEvent &e : g_heard)
            if (e.role == ATSPI_ROLE_NOTIFICATION && e.detail1 == 1 &&
                e.type.rfind("object:state-changed:showing", 0) == 0)
                names.push_back(e.name);
        return names;
    }
    // Waits up to `limit` for a notification named `name`.
    static bool notified(const std::string &name, std::chrono::milliseconds limit = 20s)
    {
        QElapsedTimer waited;
        waited.start();
        do {
            const std::vector<std::string> names = notifications();
            if (std::find(names.begin(), names.end(), name) != names.end())
                return true;
            AtspiSession::pump(100);
        } while (waited.elapsed() < limit.count());
        return false;
    }

private:
    std::vector<std::string> m_types;
    AtspiEventListener *m_listener;
};

std::string Joined(const std::vector<std::string> &names)
{
    std::string all;
    for (const std::string &name : names)
        all += "[" + name + "] ";
    return all;
}

bool DoAction(const Node &node, const std::string &action)
{
    AtspiAction *actions = atspi_accessible_get_action_iface(node.get());
    if (!actions)
        return false;
    bool done = false;
    for (gint i = 0; i < atspi_action_get_n_actions(actions, nullptr) && !done; ++i)
        if (TakeText(atspi_action_get_action_name(actions, i, nullptr)) == action)
            done = atspi_action_do_action(actions, i, nullptr);
    g_object_unref(actions);
    AtspiSession::pump(300);
    return done;
}

TEST_F(ScreenReader, OutcomesUnitsAndTheCalibrationStateAreTold)
{
    Listening listening({"object:state-changed:showing"});
    const std::string sent = std::string("Page envoyée à «\u00a0") + kQueue + "\u00a0»";
    const Node minimum = Only(main, ATSPI_ROLE_SPIN_BUTTON, "Minimum");
    ASSERT_TRUE(minimum);
    for (const char *field : {"Minimum", "Maximum", "Incrément"})
        EXPECT_EQ(DescriptionOf(Only(main, ATSPI_ROLE_SPIN_BUTTON, field)), "en centimètres")
            << field;

    // Imprimer.
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    EXPECT_TRUE(Listening::notified(sent)) << Joined(Listening::notifications());

    // The unit follows the buttons.
    ASSERT_TRUE(DoAction(Only(main, ATSPI_ROLE_RADIO_BUTTON, "Millimètres"), "Toggle") ||
                DoAction(Only(main, ATSPI_ROLE_RADIO_BUTTON, "Millimètres"), "Press"));
    for (const char *field : {"Minimum", "Maximum", "Incrément"})
        EXPECT_EQ(DescriptionOf(Only(main, ATSPI_ROLE_SPIN_BUTTON, field)), "en millimètres")
            << field;

    // The calibration: its state on its button, its page and its storing.
    g_session->x().focus(*g_session->x().waitForWindow(kMainTitle, kAppear));
    keys({QStringLiteral("Tab"), QStringLiteral("space")});
    const Node setUp = waitForWindow(ATSPI_ROLE_DIALOG, "Paramètres d'impression");
    ASSERT_TRUE(setUp) << "no set-up form";
    const auto stateLine = [&] {
        const Node line = WaitFor(
            setUp,
            [](const Node &n) {
                const std::string name = NameOf(n);
                return RoleOf(n) == ATSPI_ROLE_LABEL &&
                       (name.rfind("Étalonnage", 0) == 0 ||
                        name.rfind("Correction appliquée", 0) == 0);
            },
            kAppear);
        return line ? NameOf(line) : std::string("(no calibration line)");
    };
    const Node calibrate = Only(setUp, ATSPI_ROLE_PUSH_BUTTON, "Étalonner…");
    ASSERT_TRUE(calibrate);
    const std::string before = stateLine();
    EXPECT_EQ(DescriptionOf(calibrate), before);

    keys({QStringLiteral("alt+t")});
    const Node calibration = waitForWindow(ATSPI_ROLE_DIALOG, kCalibrationTitle);
    ASSERT_TRUE(calibration);
    keys({QStringLiteral("space")});
    EXPECT_TRUE(Listening::notified(std::string("Page d'étalonnage envoyée à «\u00a0") + kQueue +
                                    "\u00a0»"))
        << Joined(Listening::notifications());
    // Each bar measured at its nominal length, read from its field.
    ASSERT_TRUE(tabTo(calibration, IsTextField));
    std::vector<Node> measures = FindAll(calibration, IsTextField);
    ASSERT_EQ(measures.size(), 2u);
    for (const Node &measure : measures) {
        SCOPED_TRACE(Describe(measure));
        const std::string nominal = DescriptionOf(measure);
        const std::size_t colon = nominal.find(": ");
        ASSERT_NE(colon, std::string::npos) << nominal;
        const std::string length = nominal.substr(colon + 2);
        // As typed: the field keeps what it is given, and OK judges it.
        EXPECT_EQ(SetContents(measure, "170,255"), "170,255");
        EXPECT_EQ(InsertAt(measure, 0, "a"), "a170,255");
        EXPECT_EQ(SetContents(measure, "300"), "300");
        EXPECT_EQ(ReadRunByRun(measure), "300");
        EXPECT_EQ(SetContents(measure, length), length);
        EXPECT_EQ(ReadRunByRun(measure), length);
    }
    keys({QStringLiteral("Return")});
    EXPECT_TRUE(Listening::notified("Étalonnage enregistré")) << Joined(Listening::notifications());
    QElapsedTimer waited;
    waited.start();
    while (stateLine() == before && waited.elapsed() < 10000)
        AtspiSession::pump(100);
    EXPECT_NE(stateLine(), before);
    EXPECT_EQ(DescriptionOf(calibrate), stateLine());

    // A PDF file written.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).filePath(QStringLiteral("jauge.pdf"));
    const Node file = choosePdfFile(setUp);
    ASSERT_TRUE(file);
    ASSERT_EQ(SetContents(file, path.toStdString()), path.toStdString());
    keys({QStringLiteral("Return")});
    waited.restart();
    while (Showing(setUp) && waited.elapsed() < 10000)
        AtspiSession::pump(100);
    ASSERT_FALSE(Showing(setUp)) << "the set-up form did not close";
    g_session->x().focus(*g_session->x().waitForWindow(kMainTitle, kAppear));
    // The keyboard is back on "Paramètres d'impression".
    keys({QStringLiteral("shift+Tab"), QStringLiteral("space")});
    EXPECT_TRUE(Listening::notified("Fichier «\u00a0" + path.toStdString() + "\u00a0» écrit"))
        << Joined(Listening::notifications());
    EXPECT_TRUE(QFileInfo::exists(path));

    // The preview's zoom, when it changes.
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
          QStringLiteral("space")});
    const Node preview = waitForWindow(ATSPI_ROLE_DIALOG, "Galbures - Aperçu avant impression");
    ASSERT_TRUE(preview) << "no preview";
    keys({QStringLiteral("ctrl+minus")});
    EXPECT_TRUE(Listening::notified("Zoom\u00a0: 66,67\u00a0%."))
        << Joined(Listening::notifications());
    keys({QStringLiteral("Escape")});
}

// Typing is told as the text put in, once per key, and a step as a new
// value: a screen reader echoes the key and reads the number only when it
// is stepped.
TEST_F(ScreenReader, TypingInANumberFieldIsToldKeyByKey)
{
    Listening listening({"object:property-change:accessible-value", "object:text-changed:insert"});
    keys({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    AtspiSession::pump(500);
    std::vector<std::string> inserted;
    int values = 0;
    for (const HeardEvent &e : g_heard) {
        if (e.name != "Minimum")
            continue;
        if (e.type.rfind("object:text-changed:insert", 0) == 0)
            inserted.push_back(e.text);
        else
            ++values;
    }
    EXPECT_EQ(inserted, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(values, 0) << "a new value after each key has the number read again";

    g_heard.clear();
    keys({QStringLiteral("Up")});
    AtspiSession::pump(500);
    values = 0;
    for (const HeardEvent &e : g_heard)
        values +=
            e.name == "Minimum" && e.type.rfind("object:property-change:accessible-value", 0) == 0;
    EXPECT_EQ(values, 1);
}

} // namespace
} // namespace galbures::test
