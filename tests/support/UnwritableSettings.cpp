/*
 * Points XDG_CONFIG_HOME at a scratch folder where writing fails in a known way, and puts it back
 * afterwards. The constructor builds the folder, moves the settings there, lets the caller write
 * while it still can, then blocks writing and records the errno to expect. Every early return
 * leaves the object not ready with a reason, and the destructor undoes whatever steps were
 * reached. All moves share one remembered starting value of the variable.
 */
#include "UnwritableSettings.h"

#include "RunTool.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <unistd.h>

#include <cerrno>

namespace galbures::test {

namespace {

// Room on the full disk, and the filler's pieces, bytes.
constexpr int kDiskBytes = 64 * 1024;
constexpr int kFillerPiece = 4096;

// The test's own settings folder, as XDG_CONFIG_HOME named it before any
// test moved the settings.
const QByteArray &OwnConfigHome()
{
    // Read once, at the first call; later calls return that value whatever the variable holds by
    // then.
    static const QByteArray own = qgetenv("XDG_CONFIG_HOME");
    return own;
}

// The program finds its settings file from XDG_CONFIG_HOME at each use.
void SendSettingsTo(const QString &configHome)
{
    // Must come before the qputenv, or the moved folder would be remembered as the test's own.
    OwnConfigHome();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
}

// Returns to the first remembered value, not to the one before the latest move, so nested moves do
// not restore one another. A variable that was unset or empty ends up unset.
void SendSettingsBack()
{
    if (OwnConfigHome().isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", OwnConfigHome());
}

} // namespace

const char *NameOf(Unwritable kind)
{
    switch (kind) {
    case Unwritable::BelowAFile:
        return "BelowAFile";
    case Unwritable::ReadOnlyFolder:
        return "ReadOnlyFolder";
    case Unwritable::FullDisk:
        return "FullDisk";
    }
    return "?";
}

bool UnwritableSettings::run(const QString &program, const QStringList &arguments)
{
    const ToolRun done = TryTool(program, arguments, ToolOptions{10000, {}});
    if (!done.ok())
        m_whyNot = QString::fromStdString(done.report());
    return done.ok();
}

UnwritableSettings::UnwritableSettings(Unwritable kind, const std::function<void()> &before)
{
    if (!m_scratch.isValid()) {
        m_whyNot = QStringLiteral("no scratch folder");
        return;
    }
    // Permission bits do not stop root, so root gets a mount instead of a locked folder.
    const bool root = ::geteuid() == 0;
    if (kind == Unwritable::BelowAFile) {
        QFile file(m_scratch.filePath(QStringLiteral("fichier")));
        if (!file.open(QIODevice::WriteOnly)) {
            m_whyNot = file.errorString();
            return;
        }
        m_configHome = file.fileName() + QStringLiteral("/config");
        m_expectedError = ENOTDIR;
        SendSettingsTo(m_configHome);
        m_ready = true;
        return;
    }

    m_configHome = m_scratch.filePath(QStringLiteral("config"));
    QDir().mkpath(m_configHome);
    if (kind == Unwritable::FullDisk && !root) {
        m_whyNot = QStringLiteral("a full disk needs root, to mount a small tmpfs");
        return;
    }
    if (root) {
        const QString size = QStringLiteral("size=%1,mode=0755").arg(kDiskBytes);
        if (!run(QStringLiteral("mount"),
                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), size,
                  QStringLiteral("tmpfs"), m_configHome}))
            return;
        // Set as soon as the mount holds, so the destructor unmounts it even if a later step
        // fails.
        m_mounted = true;
    }
    SendSettingsTo(m_configHome);
    if (before)
        before();

    if (kind == Unwritable::FullDisk) {
        QFile filler(m_configHome + QStringLiteral("/remplissage"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            m_whyNot = filler.errorString();
            return;
        }
        const QByteArray piece(kFillerPiece, 'x');
        // 65536 / 4096 is 16, so at most 17 pieces are tried, one more than the disk's nominal
        // size; a refused write ends the loop sooner.
        for (int i = 0; i <= kDiskBytes / kFillerPiece && filler.write(piece) > 0; ++i) { }
        // Single bytes take up any room too small for a whole piece.
        const QByteArray byte(1, 'x');
        while (filler.write(byte) > 0) { }
        m_expectedError = ENOSPC;
    } else if (root) {
        if (!run(QStringLiteral("mount"),
                 {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_configHome}))
            return;
        m_expectedError = EROFS;
    } else {
        // Read and execute stay, so the inner folder can still be reached once the outer one is
        // locked.
        for (const QString &folder : {m_configHome, m_configHome + QStringLiteral("/Galbures")}) {
            if (QFile::exists(folder) &&
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner))
                m_lockedFolders << folder;
        }
        m_expectedError = EACCES;
    }
    m_ready = true;
}

UnwritableSettings::~UnwritableSettings()
{
    // Permissions and mount are undone here because m_scratch deletes its folder only after this
    // body ends.
    SendSettingsBack();
    for (const QString &folder : m_lockedFolders)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (m_mounted)
        run(QStringLiteral("umount"), {m_configHome});
}

QString UnwritableSettings::file() const
{
    return m_configHome + QStringLiteral("/Galbures/Galbures.conf");
}

SettingsMovedTo::SettingsMovedTo(const QString &configHome) { SendSettingsTo(configHome); }

SettingsMovedTo::~SettingsMovedTo() { SendSettingsBack(); }

bool FactorsOnDisk(const QString &file, const QString &queue, double &horizontal, double &vertical)
{
    QTemporaryDir copyFolder;
    const QString copy = copyFolder.filePath(QStringLiteral("copie.conf"));
    if (!QFile::exists(file) || !QFile::copy(file, copy))
        return false;
    QSettings settings(copy, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Etalonnage"));
    settings.beginGroup(queue);
    // A missing or non-numeric value sets its factor to 0 and makes the result false; without a
    // file the factors are left untouched.
    bool horizontalRead = false, verticalRead = false;
    horizontal = settings.value(QStringLiteral("horizontal")).toDouble(&horizontalRead);
    vertical = settings.value(QStringLiteral("vertical")).toDouble(&verticalRead);
    return horizontalRead && verticalRead;
}

} // namespace galbures::test
