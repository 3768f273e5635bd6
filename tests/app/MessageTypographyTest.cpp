// French typography of the program's own texts, read from its sources:
// every string literal of app/, output/ and sheet/, every text of the
// window layouts and of the program's catalogue. A no-break space (U+00A0)
// goes before ":", "!", "?", ";" and "%", and inside « », so that no line
// starts with ":" and "10 %" is never split. The texts the program takes
// word for word from its design keep their plain spaces.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Texts taken word for word, with their own spacing.
const QStringList kDesignTexts = {
    QStringLiteral("Erreur ! "),
    QStringLiteral("Un rayon de 0 est interdit !"),
    QStringLiteral("Le maximum étant inférieur au minimum, le maximum et le minimum seront "
                   "inversés !"),
    QStringLiteral("Choisis l'unité de mesure des rayons (par défaut : centimètres)."),
};
// The two notes of the main window, whole.
const QString kDesignNote = QStringLiteral("Note : ");

struct Text {
    QString file;
    int line;
    QString text;
};

// A breaking space where a no-break one belongs; "%1" is a place for an
// argument, not a percent sign.
const QRegularExpression
    kBreakingSpace(QStringLiteral("[ \\t\\n]([:!?;]|%(?![0-9A-Za-z]))|« |[ \\t\\n]»"));

QString Unescape(const QString &literal)
{
    QString out;
    for (int i = 0; i < literal.size(); ++i) {
        if (literal[i] != QLatin1Char('\\') || i + 1 == literal.size()) {
            out += literal[i];
            continue;
        }
        const QChar c = literal[++i];
        if (c == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (c == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (c == QLatin1Char('u') && i + 4 < literal.size()) {
            out += QChar(literal.mid(i + 1, 4).toUShort(nullptr, 16));
            i += 4;
        } else
            out += c;
    }
    return out;
}

// The string literals of a C++ file, outside its comments.
std::vector<Text> Literals(const QString &path, const QString &source)
{
    std::vector<Text> texts;
    int line = 1;
    for (int i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == QLatin1Char('\n')) {
            ++line;
        } else if (source.mid(i, 2) == QLatin1String("//")) {
            i = source.indexOf(QLatin1Char('\n'), i) - 1;
            if (i < 0)
                break;
        } else if (source.mid(i, 2) == QLatin1String("/*")) {
            const int end = source.indexOf(QLatin1String("*/"), i);
            line += source.mid(i, end - i).count(QLatin1Char('\n'));
            i = end + 1;
        } else if (c == QLatin1Char('\'')) {
            // A character literal, '"' among them.
            i = source.indexOf(QLatin1Char('\''), i + (source[i + 1] == QLatin1Char('\\') ? 3 : 2));
        } else if (c == QLatin1Char('"')) {
            int end = i + 1;
            while (end < source.size() && source[end] != QLatin1Char('"'))
                end += source[end] == QLatin1Char('\\') ? 2 : 1;
            texts.push_back({path, line, Unescape(source.mid(i + 1, end - i - 1))});
            i = end;
        }
    }
    return texts;
}

// The texts of a window layout (<string>) or of a catalogue (<translation>).
std::vector<Text> XmlTexts(const QString &path, const QString &source)
{
    std::vector<Text> texts;
    QXmlStreamReader xml(source);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            (xml.name() == QLatin1String("string") || xml.name() == QLatin1String("translation"))) {
            const int line = static_cast<int>(xml.lineNumber());
            texts.push_back({path, line, xml.readElementText()});
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return texts;
}

std::vector<Text> ProgramTexts()
{
    const QDir root(QStringLiteral(GALBURES_SOURCE_DIR));
    std::vector<Text> texts;
    for (const char *folder : {"app", "output", "sheet", "resources"}) {
        QDirIterator files(root.filePath(QString::fromLatin1(folder)),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"),
                            QStringLiteral("*.ts")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString source = QString::fromUtf8(file.readAll());
            const std::vector<Text> found =
                path.endsWith(QLatin1String(".ui")) || path.endsWith(QLatin1String(".ts"))
                    ? XmlTexts(root.relativeFilePath(path), source)
                    : Literals(root.relativeFilePath(path), source);
            texts.insert(texts.end(), found.begin(), found.end());
        }
    }
    return texts;
}

bool FromTheDesign(const QString &text)
{
    return kDesignTexts.contains(text) || text.startsWith(kDesignNote);
}

TEST(MessageTypography, OurOwnTextsHaveNoBreakingSpaceBeforeTheHighSigns)
{
    const std::vector<Text> texts = ProgramTexts();
    ASSERT_GT(texts.size(), 200u) << "the sources were not read";
    int french = 0;
    for (const Text &t : texts) {
        if (FromTheDesign(t.text))
            continue;
        ++french;
        const QRegularExpressionMatch m = kBreakingSpace.match(t.text);
        EXPECT_FALSE(m.hasMatch())
            << t.file.toStdString() << ':' << t.line << ": \"" << t.text.toStdString() << "\" at \""
            << m.captured().toStdString() << '"';
    }
    EXPECT_GT(french, 0);
}

// The check itself: what it must find, and what it must let pass.
TEST(MessageTypography, TheCheckTellsBreakingFromNoBreakSpaces)
{
    const std::pair<const char *, bool> cases[] = {
        {"Étalonnage : aucun", true},
        {"plus de 10 % de sa longueur", true},
        {"L'imprimante « %1 » est arrêtée", true},
        {"Voulez-vous le remplacer ?", true},
        {"Étalonnage\u00a0: aucun", false},
        {"plus de 10\u00a0% de sa longueur", false},
        {"L'imprimante «\u00a0%1\u00a0» est arrêtée", false},
        {"horizontal %1\u00a0%, vertical %2\u00a0%", false},
        {"Rayon = %1 cm", false},
        {":/icons/galbures.png", false},
    };
    for (const auto &[text, breaking] : cases)
        EXPECT_EQ(kBreakingSpace.match(QString::fromUtf8(text)).hasMatch(), breaking) << text;
    for (const QString &design : kDesignTexts)
        EXPECT_TRUE(FromTheDesign(design));
}

} // namespace
