/*
 * Turns random draws into scripted user input for the main window and puts such input into words.
 * Dice supplies reproducible numbers; RandomSession spends them choosing a kind of action and its
 * details, and builds the action through the same small constructors that hand-written sessions
 * use. Describe works the other way, from an action back to a line of text, sharing the key table
 * with the generator. The one mutable state is the engine inside Dice, so the order and number of
 * draws are part of the result: adding, removing or moving a draw changes the session that a given
 * seed produces.
 */
#include "UserActions.h"

#include <QChar>
#include <QStringList>

#include <array>
#include <cstdio>
#include <iterator>

namespace galbures::fuzz {

namespace {

using Kind = UserAction::Kind;

// RandomKey picks a row of these and KeyName finds it again by the pair of key and modifiers, so
// two rows with the same pair need the same name.
struct NamedKey {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Editing, moving and focus keys; letters, digits and Space come as typed
// characters instead.
const std::array<NamedKey, 29> kKeys = {{
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
    {"Delete", Qt::Key_Delete, Qt::NoModifier},
    {"Left", Qt::Key_Left, Qt::NoModifier},
    {"Right", Qt::Key_Right, Qt::NoModifier},
    {"Home", Qt::Key_Home, Qt::NoModifier},
    {"End", Qt::Key_End, Qt::NoModifier},
    {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier},
    {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier},
    {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier},
    {"Shift+End", Qt::Key_End, Qt::ShiftModifier},
    {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
    {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
    {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier},
    {"Up", Qt::Key_Up, Qt::NoModifier},
    {"Down", Qt::Key_Down, Qt::NoModifier},
    {"Up", Qt::Key_Up, Qt::NoModifier},
    {"Down", Qt::Key_Down, Qt::NoModifier},
    {"Tab", Qt::Key_Tab, Qt::NoModifier},
    {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
    {"Tab", Qt::Key_Tab, Qt::NoModifier},
    {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
    {"Escape", Qt::Key_Escape, Qt::NoModifier},
    {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
    {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},
    {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
    {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
}};

// Typed characters other than ASCII digits: what the fields take, what
// they refuse, and look-alikes of digits and signs from elsewhere in
// Unicode (Arabic-Indic and full-width digits, superscripts, the minus
// sign, a no-break space).
const QString kOtherTyped = QStringLiteral("+-.,+-.,azAZeExX ;é٣٫５①⁵−\u00a0");

// Values on both sides of the 32-bit and 64-bit limits: 2147483647 still fits a signed 32-bit
// integer and 2147483648 does not, while 4294967297 cut to 32 bits would pass for 1. The small
// values and the zero-padded 42 are the contrast, the last being long in characters yet small in
// value.
const QStringList kOverflowingNumbers = {
    QStringLiteral("99999999999"),
    QStringLiteral("-2147483649"),
    QStringLiteral("2147483648"),
    QStringLiteral("2147483647"),
    QStringLiteral("-2147483648"),
    QStringLiteral("4294967296"),
    QStringLiteral("4294967297"),
    QStringLiteral("18446744073709551616"),
    QStringLiteral("-9223372036854775809"),
    QStringLiteral("+10000"),
    QStringLiteral("10001"),
    QStringLiteral("1001"),
    QStringLiteral("0"),
    QStringLiteral("-0"),
    QStringLiteral("-1"),
    QStringLiteral("000000000000000000000000000042"),
};

// Includes a null string and one with a NUL in the middle. The NUL is joined on as its own QChar
// because "\034" in one literal would be read as a single octal escape.
const QStringList kOddTexts = {
    QString(),
    QStringLiteral(" "),
    QStringLiteral("\t12\n"),
    QStringLiteral(" 7 "),
    QStringLiteral("\r\n"),
    QStringLiteral("1 000"),
    QStringLiteral("3.5"),
    QStringLiteral("1,5"),
    QStringLiteral("."),
    QStringLiteral(","),
    QStringLiteral("-."),
    QStringLiteral("+-"),
    QStringLiteral("--5"),
    QStringLiteral("5-"),
    QStringLiteral("1e5"),
    QStringLiteral("0x10"),
    QStringLiteral("٣٤"),
    QStringLiteral("１２３"),
    QStringLiteral("−5"),
    QStringLiteral("😀12😀"),
    QStringLiteral("12") + QChar(u'\0') + QStringLiteral("34"),
    QStringLiteral("Rayon = 5 cm"),
};

// Leading zeros can occur, so the value may be shorter than the text. A length of zero gives an
// empty string and draws nothing.
QString DigitString(Dice &dice, int length)
{
    QString digits;
    for (int i = 0; i < length; ++i)
        digits.append(QChar(u'0' + dice.below(10)));
    return digits;
}

// Draws the length first, then one number per byte, then the choice of decoding. The decoded text
// can be shorter than the byte count when UTF-8 sequences combine.
QString RandomBytes(Dice &dice)
{
    QByteArray bytes;
    const int length = dice.between(1, 24);
    for (int i = 0; i < length; ++i)
        bytes.append(static_cast<char>(dice.below(256)));
    // Read both ways: as Latin-1 every byte is a character; as UTF-8 the
    // invalid sequences become replacement characters.
    return dice.chance(50) ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

UserAction RandomKey(Dice &dice)
{
    // Up, Down, Tab and Shift+Tab stand twice in the table, so each comes up 2 times in 29 instead
    // of 1.
    const NamedKey &named = kKeys[dice.below(kKeys.size())];
    return Pressed(named.key, named.modifiers);
}

// Takes the first row where key and modifiers both match. A key pressed by hand that is not in the
// table, such as A without Ctrl, reads as "?".
const char *KeyName(const UserAction &action)
{
    for (const NamedKey &named : kKeys)
        if (named.key == action.key && named.modifiers == action.modifiers)
            return named.name;
    return "?";
}

const char *FieldName(int target)
{
    static const std::array<const char *, kFieldCount> names = {"SpinEdit1", "SpinEdit2",
                                                                "SpinEdit3"};
    // A target outside 0 to 2 makes at() throw; a negative one becomes a huge index through the
    // cast and throws too.
    return names.at(static_cast<std::size_t>(target));
}

std::string Quoted(const QString &text)
{
    std::string quoted = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            quoted += '\\';
            quoted += static_cast<char>(u);
        } else if (u >= 0x20 && u < 0x7f) {
            quoted += static_cast<char>(u);
        } else {
            // Backslash, u, four hex digits and the terminator take 7 bytes; a 16-bit unit cannot
            // need more digits.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(u));
            quoted += escaped;
        }
    }
    return quoted + "\"";
}

} // namespace

Dice::Dice(std::uint64_t seed, std::uint64_t stream)
{
    // seed_seq keeps 32 bits of each value, so both 64-bit numbers are split into halves. Seed 1
    // with stream 0 gives {1, 0, 0, 0}, and seed 0 with stream 1 gives {0, 0, 1, 0}.
    std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                      static_cast<std::uint32_t>(stream), static_cast<std::uint32_t>(stream >> 32)};
    m_engine.seed(seq);
}

std::uint32_t Dice::below(std::uint32_t n)
{
    // The slight bias of a modulo over 64 bits does not matter here.
    return static_cast<std::uint32_t>(m_engine() % n);
}

int Dice::between(int low, int high)
{
    // Both ends are included: between(1, 6) adds 1 to a draw from 0 to 5. high must not be less
    // than low, since low - 1 would ask for a draw below 0.
    return low + static_cast<int>(below(static_cast<std::uint32_t>(high - low + 1)));
}

// Uses up one draw whatever the percentage; 0 is never true and 100 always is.
bool Dice::chance(std::uint32_t percent) { return below(100) < percent; }

// Keeps the top 53 bits, which a double holds exactly, and divides by 2 to the 53rd, so the result
// can be 0 but stays below 1.
double Dice::unit() { return static_cast<double>(m_engine() >> 11) / 9007199254740992.0; }

UserAction Typed(QChar c)
{
    UserAction action;
    action.kind = Kind::Type;
    action.text = QString(c);
    return action;
}

UserAction Pressed(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    UserAction action;
    action.kind = Kind::Key;
    action.key = key;
    action.modifiers = modifiers;
    return action;
}

UserAction Pasted(const QString &text)
{
    UserAction action;
    action.kind = Kind::Paste;
    action.text = text;
    return action;
}

UserAction ClickedArrow(int field, int direction)
{
    UserAction action;
    action.kind = Kind::ClickArrow;
    action.target = field;
    action.direction = direction;
    return action;
}

UserAction ClickedField(int field, double where)
{
    UserAction action;
    action.kind = Kind::ClickField;
    action.target = field;
    action.where = where;
    return action;
}

UserAction ClickedRadio(int radio)
{
    UserAction action;
    action.kind = Kind::ClickRadio;
    action.target = radio;
    return action;
}

UserAction Clicked(UserAction::Kind command)
{
    UserAction action;
    action.kind = command;
    return action;
}

// Eight equal shares, two of which go to plain numbers of 1 to 6 digits.
QString RandomPastedText(Dice &dice)
{
    switch (dice.below(8)) {
    case 0:
    case 1: {
        QString number = DigitString(dice, dice.between(1, 6));
        // One number in five gets a sign, split evenly between minus and plus.
        if (dice.chance(20))
            number.prepend(dice.chance(50) ? u'-' : u'+');
        return number;
    }
    case 2:
        return kOverflowingNumbers.at(dice.below(kOverflowingNumbers.size()));
    case 3:
        // At least 11 digits, one more than the largest 32-bit integer has.
        return DigitString(dice, dice.between(11, 400));
    case 4:
        return kOddTexts.at(dice.below(kOddTexts.size()));
    case 5:
        return RandomBytes(dice);
    case 6: {
        // Digits with Unicode and separators mixed in.
        QString mixed;
        const int length = dice.between(1, 10);
        for (int i = 0; i < length; ++i)
            mixed.append(dice.chance(60) ? QChar(u'0' + dice.below(10))
                                         : kOtherTyped.at(dice.below(kOtherTyped.size())));
        return mixed;
    }
    default:
        return QStringLiteral(" %1 ").arg(DigitString(dice, dice.between(1, 5)));
    }
}

UserSession RandomSession(Dice &dice, int length)
{
    UserSession session;
    // length must not be negative: the cast would turn it into an enormous size and reserve would
    // throw.
    session.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        // The limits below are cumulative percentages: 30 digits, 10 other characters, 26 keys, 8
        // pastes, 8 arrows, 8 field clicks, 3 radio buttons, 5 prints and 2 previews.
        const std::uint32_t roll = dice.below(100);
        // Drawn for every action, though just the arrow and field clicks use it. Moving it into
        // those branches would shift the later draws.
        const int field = static_cast<int>(dice.below(kFieldCount));
        if (roll < 30) {
            session.push_back(Typed(QChar(u'0' + dice.below(10))));
        } else if (roll < 40) {
            // The plus, minus, point and comma are listed twice and so come twice as often. The
            // listed characters each fit one UTF-16 unit, so at() cannot return half of a pair.
            session.push_back(Typed(kOtherTyped.at(dice.below(kOtherTyped.size()))));
        } else if (roll < 66) {
            session.push_back(RandomKey(dice));
        } else if (roll < 74) {
            session.push_back(Pasted(RandomPastedText(dice)));
        } else if (roll < 82) {
            session.push_back(ClickedArrow(field, dice.chance(50) ? +1 : -1));
        } else if (roll < 90) {
            UserAction click = ClickedField(field, dice.unit());
            click.twice = dice.chance(15);
            session.push_back(click);
        } else if (roll < 93) {
            session.push_back(ClickedRadio(static_cast<int>(dice.below(2))));
        } else if (roll < 98) {
            session.push_back(Clicked(Kind::Print));
        } else {
            session.push_back(Clicked(Kind::Preview));
        }
    }
    return session;
}

std::string Describe(const UserAction &action)
{
    switch (action.kind) {
    case Kind::Type:
        return "type " + Quoted(action.text);
    case Kind::Key:
        return std::string("key ") + KeyName(action);
    case Kind::Paste:
        return "paste " + Quoted(action.text);
    case Kind::ClickArrow:
        return std::string("click ") + FieldName(action.target) +
               (action.direction > 0 ? " up arrow" : " down arrow");
    case Kind::ClickField: {
        char where[48];
        // Rounded to a whole percentage, so 0.999 reads as 100%; the exact position is not
        // recoverable from the text.
        std::snprintf(where, sizeof where, " at %.0f%% of its text", action.where * 100.0);
        return std::string(action.twice ? "double-click " : "click ") + FieldName(action.target) +
               where;
    }
    case Kind::ClickRadio:
        return action.target == 0 ? "click RadioButton1 (Centimètres)"
                                  : "click RadioButton2 (Millimètres)";
    case Kind::Print:
        return "click Button1 (Imprimer)";
    case Kind::Preview:
        return "click Button3 (Aperçu avant impression)";
    }
    // Reached just for a kind outside the enumeration, as the switch has a case for each
    // enumerator.
    return "?";
}

std::string Describe(const UserSession &session)
{
    std::string text;
    for (std::size_t i = 0; i < session.size(); ++i) {
        char number[32];
        // Numbering starts at 1 and is padded to four columns, so lines stay aligned up to action
        // 9999. An empty session gives an empty text.
        std::snprintf(number, sizeof number, "%4zu  ", i + 1);
        text += number + Describe(session[i]) + '\n';
    }
    return text;
}

} // namespace galbures::fuzz
