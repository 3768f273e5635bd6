// The French texts of system errors, the same whatever the locale the
// process runs in (the suite runs these under C.UTF-8 and fr_FR.UTF-8).

#include "FrenchSystemError.h"

#include <QString>

#include <gtest/gtest.h>

#include <locale.h>

#include <cerrno>
#include <string>

namespace galbures {
namespace {

struct ErrorCase {
    const char *name;
    int errnum;
    const char *french;
};

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

// The English text the system gives, whatever the process's locale.
std::string EnglishText(int errnum)
{
    // Built once and kept for the whole run, as the loop below calls this for each error number.
    // LC_MESSAGES sets the language of the text and LC_CTYPE its character set; strerror_l takes
    // both from this locale and not from the process's.
    static const locale_t plain =
        newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "C", locale_t(nullptr));
    return strerror_l(errnum, plain);
}

bool SystemHasFrench()
{
    // Asks for the locale only to learn whether it is installed: newlocale gives null when it is
    // not. The process's own locale stays as it is.
    const locale_t french = newlocale(LC_MESSAGES_MASK, "fr_FR.UTF-8", locale_t(nullptr));
    if (french)
        freelocale(french);
    return french != locale_t(nullptr);
}

class OwnErrorText : public ::testing::TestWithParam<ErrorCase> { };

TEST_P(OwnErrorText, IsTheProgramsOwnWords)
{
    // There is no skip here, unlike in SystemsErrorText: these words must come out even on a
    // system without a French locale.
    EXPECT_EQ(FrenchSystemError(GetParam().errnum).toStdString(), GetParam().french);
}

// What choosing and writing a file meets.
INSTANTIATE_TEST_SUITE_P(
    Files, OwnErrorText,
    ::testing::Values(ErrorCase{"PermissionDenied", EACCES, "permission refusée"},
                      ErrorCase{"ReadOnlyFileSystem", EROFS,
                                "système de fichiers en lecture seule"},
                      ErrorCase{"DiskFull", ENOSPC, "plus de place sur le disque"},
                      ErrorCase{"QuotaExceeded", EDQUOT, "quota de disque dépassé"},
                      ErrorCase{"NoSuchFile", ENOENT, "fichier ou dossier introuvable"},
                      ErrorCase{"NotAFolder", ENOTDIR, "un élément du chemin n'est pas un dossier"},
                      ErrorCase{"IsAFolder", EISDIR, "c'est un dossier"},
                      ErrorCase{"NameTooLong", ENAMETOOLONG, "nom de fichier trop long"},
                      ErrorCase{"InputOutput", EIO, "erreur d'entrée-sortie"}),
    [](const auto &info) { return std::string(info.param.name); });

class SystemsErrorText : public ::testing::TestWithParam<ErrorCase> { };

TEST_P(SystemsErrorText, IsTheSystemsFrenchText)
{
    // These texts come from the system's translations, so without them there is nothing to compare
    // and the case is skipped.
    if (!SystemHasFrench())
        GTEST_SKIP() << "no French locale on this system (scripts/install-deps.sh makes it)";
    EXPECT_EQ(FrenchSystemError(GetParam().errnum).toStdString(), GetParam().french);
}

// Errors of no file, which the system words.
INSTANTIATE_TEST_SUITE_P(
    Others, SystemsErrorText,
    ::testing::Values(ErrorCase{"ConnectionRefused", ECONNREFUSED, "connexion refusée"},
                      ErrorCase{"NoRoute", EHOSTUNREACH,
                                "aucun chemin d'accès pour atteindre l'hôte cible"},
                      ErrorCase{"BrokenPipe", EPIPE, "relais brisé (pipe)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FrenchSystemError, NoErrorIsGivenInEnglish)
{
    // Starts at 1 because 0 stands for no error. Numbers with no error assigned to them are not
    // left out: they too must give a text.
    for (int errnum = 1; errnum < 134; ++errnum) {
        const std::string text = FrenchSystemError(errnum).toStdString();
        SCOPED_TRACE(std::to_string(errnum) + ": " + text);
        EXPECT_FALSE(text.empty());
        // The comparison with the English text is made only where French is installed. Elsewhere a
        // text must still not be empty, nor contain the "Unknown" with which the C library words a
        // number it does not know.
        if (SystemHasFrench()) {
            EXPECT_NE(text, EnglishText(errnum));
        }
        EXPECT_EQ(text.find("Unknown"), std::string::npos);
    }
}

// In the system's words ("erreur inconnue 100000") or, without them, in ours.
TEST(FrenchSystemError, AnErrorTheSystemDoesNotKnowGivesItsNumber)
{
    // Either wording carries the number, but only the program's own has a no-break space before
    // it.
    const QString text = FrenchSystemError(100000);
    EXPECT_TRUE(text == QStringLiteral("erreur système n°\u00a0100000") ||
                text == QStringLiteral("erreur inconnue 100000"))
        << text.toStdString();
}

TEST(FrenchFileError, TheSystemsReasonFirstThenTheKindOfFailure)
{
    // A non-zero error number decides alone: a WriteError with ENOSPC reads "plus de place sur le
    // disque", not "erreur d'écriture".
    EXPECT_EQ(FrenchFileError(QFileDevice::WriteError, ENOSPC), FrenchSystemError(ENOSPC));
    const std::pair<QFileDevice::FileError, const char *> kinds[] = {
        {QFileDevice::WriteError, "erreur d'écriture"},
        {QFileDevice::OpenError, "le fichier ne peut pas être ouvert en écriture"},
        {QFileDevice::RenameError, "le fichier ne peut pas être remplacé"},
        {QFileDevice::UnspecifiedError, "erreur inconnue"}};
    // With 0 the system gives no reason, so the text falls back on the kind of failure QFileDevice
    // reports, down to "erreur inconnue" for an unspecified one.
    for (const auto &[kind, french] : kinds)
        EXPECT_EQ(FrenchFileError(kind, 0).toStdString(), french) << kind;
}

} // namespace
} // namespace galbures
