#pragma once

// What a user can do to the main window, as plain data: a sequence of these
// is generated from a seed, printed when a property fails, and replayed on a
// fresh window.

#include <QString>
#include <Qt>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace galbures::fuzz {

// The three spin fields, in the window's order.
inline constexpr int kFieldCount = 3;

struct UserAction {
    enum class Kind {
        Type,       // one character typed into whatever has the focus
        Key,        // a key (with modifiers) pressed in whatever has the focus
        Paste,      // `text` put on the clipboard, then Ctrl+V
        ClickArrow, // a click on an arrow button of field `target`
        ClickField, // a click into the text of field `target`, at `where` of its width
        ClickRadio, // a click on RadioButton1 (target 0) or RadioButton2 (1)
        Print,      // a click on "Imprimer"
        Preview,    // a click on "Aperçu avant impression"
    };

    Kind kind = Kind::Type;
    QString text;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    int target = 0;
    int direction = 0;  // ClickArrow: +1 up, -1 down
    double where = 0.0; // ClickField: 0 .. 1
    bool twice = false; // ClickField: a double click
};

using UserSession = std::vector<UserAction>;

// Deterministic for a seed on every platform and standard library: the
// standard distributions are not, so the engine's output is mapped by hand.
class Dice {
public:
    explicit Dice(std::uint64_t seed, std::uint64_t stream);
    // Uniform in [0, n), n > 0.
    std::uint32_t below(std::uint32_t n);
    // Uniform in [low, high].
    int between(int low, int high);
    bool chance(std::uint32_t percent);
    double unit();

private:
    std::mt19937_64 m_engine;
};

// Single actions, for sessions written by hand.
UserAction Typed(QChar c);
UserAction Pressed(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
UserAction Pasted(const QString &text);
UserAction ClickedArrow(int field, int direction);
UserAction ClickedField(int field, double where = 0.5);
UserAction ClickedRadio(int radio);
UserAction Clicked(UserAction::Kind command); // Print or Preview

// A session of `length` actions; `dice` decides everything.
UserSession RandomSession(Dice &dice, int length);

// Clipboard contents a user might paste: digits, 32-bit overflows, signs and
// separators, foreign digits and other Unicode, random bytes, whitespace.
QString RandomPastedText(Dice &dice);

// One line per action, readable and unambiguous (texts are quoted with
// non-printable characters escaped).
std::string Describe(const UserAction &action);
std::string Describe(const UserSession &session);

} // namespace galbures::fuzz
