#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

// The program's settings (QSettings, user scope) sent, for a test's while,
// to a folder where they cannot be written, as root as well as a user.
namespace galbures::test {

enum class Unwritable {
    // The settings' folder lies below a regular file: nobody can create it.
    BelowAFile,
    // A read-only folder: a read-only mount as root, a folder without
    // write permission otherwise.
    ReadOnlyFolder,
    // A full disk: a small tmpfs, filled (root only).
    FullDisk,
};

const char *NameOf(Unwritable kind);
inline void PrintTo(Unwritable kind, std::ostream *os) { *os << NameOf(kind); }

class UnwritableSettings {
public:
    // Sends the settings to a new folder of `kind`. `before`, when set, runs
    // while that folder can still be written (to keep settings there); a
    // folder below a file can hold none, and `before` is not run.
    explicit UnwritableSettings(Unwritable kind, const std::function<void()> &before = {});
    ~UnwritableSettings();
    UnwritableSettings(const UnwritableSettings &) = delete;
    UnwritableSettings &operator=(const UnwritableSettings &) = delete;

    // False when this machine cannot make such a folder (a full disk needs
    // root); `whyNot()` then says why.
    bool ready() const { return m_ready; }
    const QString &whyNot() const { return m_whyNot; }
    // The settings file, as the program names it.
    QString file() const;
    // The system error writing there meets (an errno value).
    int expectedError() const { return m_expectedError; }

private:
    bool run(const QString &program, const QStringList &arguments);

    QTemporaryDir m_scratch;
    QString m_configHome;
    bool m_ready = false;
    QString m_whyNot;
    int m_expectedError = 0;
    bool m_mounted = false;
    QStringList m_lockedFolders;
};

// Sends the settings to `configHome` (what XDG_CONFIG_HOME would name) for
// its lifetime, then back to the test's own folder.
class SettingsMovedTo {
public:
    explicit SettingsMovedTo(const QString &configHome);
    ~SettingsMovedTo();
    SettingsMovedTo(const SettingsMovedTo &) = delete;
    SettingsMovedTo &operator=(const SettingsMovedTo &) = delete;
};

// What a later run of the program would read from `file`: the queue's two
// factors, read from a copy so that no settings this process holds in
// memory can answer instead. False when the file holds none.
bool FactorsOnDisk(const QString &file, const QString &queue, double &horizontal, double &vertical);

} // namespace galbures::test
