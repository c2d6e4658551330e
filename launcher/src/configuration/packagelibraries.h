#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace korvane::launcher {

class TLauncherFilesystemHelper;

// The folders packages are installed into ("libraries"): the packages folder in
// the launcher's data folder, always first, and the folders the player added.
// Remembers, per package, which library holds it; a package without an entry
// lives in the packages folder, as it always did.
//
// Both lists live in the launcher's user settings store. A change is saved at
// once and in one step (the store replaces its file atomically), so a move that
// switches a package's library is either recorded or not, never half.
//
// A library that is not a folder (an unplugged or unmounted drive) is not
// available: nothing of it is read or written, and nothing is installed
// elsewhere in its place. The packages folder is always available (it is
// created when missing, as before).
class TPackageLibraries
{
public:
    explicit TPackageLibraries(std::shared_ptr<TLauncherFilesystemHelper> filesystem);

    // The cleaned absolute form of a folder path, as libraries are compared.
    static QString normalized(const QString& path);

    // The packages folder of the data folder (created when missing).
    QString defaultLibrary() const;
    // Every library, the default first, each once.
    QStringList libraries() const;
    // Adds a library to the list (nothing when it is there already). Throws
    // std::runtime_error when the store cannot be written.
    void addLibrary(const QString& path) const;

    // The library that holds (or will hold) the package.
    QString libraryOf(const QString& packageName) const;
    // Remembers the library of a package (the default one clears the entry) and
    // adds it to the list. Throws std::runtime_error when the store cannot be written.
    void setLibraryOf(const QString& packageName, const QString& library) const;

    // The library the player chose for new installations (the default when
    // none is chosen).
    QString installLibrary() const;
    void setInstallLibrary(const QString& library) const;

    bool isAvailable(const QString& library) const;

    // Where interrupted moves leave their journals: beside the user settings.
    QString journalDirectory() const;

private:
    QStringList addedLibraries() const;

    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystem;
};

} // namespace korvane::launcher
