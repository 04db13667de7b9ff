#ifndef VELLPUBLIC_REMOVALREPORT_P_H
#define VELLPUBLIC_REMOVALREPORT_P_H

#include <QtCore/QString>
#include <QtCore/QVector>

#include <cstdint>

namespace VellPublicPrivate
{

// An error of the system: errno on POSIX, a Win32 error code on Windows;
// 0 when none is known.
using SystemError = std::uint32_t;

// Why a removal gave false, filled by the front and by either walk, and
// turned into the one line of the reason by text() alone. Kinds and error
// codes are recorded always, which costs nothing; a path is made only when
// the report is detailed (a reason was asked for) and it will be told, so
// the calls that take one take a callable that makes it.
class RemovalReport
{
public:
    // Why the call gives false.
    enum class Failure : std::uint8_t {
        None,
        EmptyPath,
        PathRefused, // by the shared path check, whose reason is kept as it is
        EndsInDot, // the last component is "." or ".."
        NotFound, // error; subject: the parent that was not found, when it was that
        NotAFolder,
        Link, // the named path is a link (or a reparse point)
        Root, // the named path leads to the root
        Replaced, // the folder at the path is not the one that was emptied
        LivesOn, // what was removed at the path was put there meanwhile: the emptied folder lives on
        Stays, // the named folder could not be removed: findings, entries, error, listError
        NoSystemCalls, // Windows: ntdll lacks calls that the walk needs
        // Windows:
        DriveCurrentFolder, // "X:" or "X:."; subject: the drive
        DeviceName, // the system reads the path as a device; subject: the device
        NameChanged, // the path resolves to another last component; subject: the path and what it resolves to
        NamedAlike, // a name on the way has a twin that differs only by trailing dots or spaces; subject: both
        HeldOpen, // emptied, but held open elsewhere without sharing its removal
        CurrentFolder, // emptied, but the process's current folder
        RemovalPending, // still there, empty, after its removal: held open elsewhere
        ReplacedAtTheEnd, // the path names another object than the one removed
        Moved, // the folder was moved away while it was emptied
        HoldsUnlisted, // not empty, yet listed empty
    };

    // What the walk met inside that keeps the folder; of several, the one
    // first in this order is told, and of one kind the first met.
    enum class Finding : std::uint8_t {
        None,
        MountPoint, // a folder of another mount
        RootInside, // the process's root, seen again inside
        Moved, // climbing back from a folder led elsewhere: a folder above it was moved or replaced
    };

    // Why an entry inside stays, when not only by a system error.
    enum class Why : std::uint8_t {
        Error, // the system's error
        NotFileNorFolder, // a FIFO, a socket or a device
        ReadOnly,
        FollowedLink, // a link that the system follows although told not to
        ReplacedMeanwhile, // not what the listing named any more
        OtherVolume,
        MadeMeanwhile, // not in its folder's listing: made after it
        // Windows:
        HeldOpen, // held open elsewhere without sharing its removal
        CurrentFolder, // the process's current folder
        StillThere, // removed, and still there: held open elsewhere
        HoldsUnlisted, // a folder not empty, yet listed empty
        FolderMoved, // its folder was moved or replaced while the walk ran
    };

    // Entries that the reason names; the rest are counted.
    static constexpr int MaxNamed = 3;

    explicit RemovalReport(bool detailed)
        : m_detailed(detailed)
    {
    }

    // Whether a reason was asked for, so that paths are worth making.
    bool detailed() const { return m_detailed; }
    Failure failure() const { return m_failure; }

    // The call gives false for @p failure; @p error, @p listError as the
    // system gave them (the named folder's own error, and why it could not
    // be listed).
    void fail(Failure failure, SystemError error = 0, SystemError listError = 0)
    {
        m_failure = failure;
        m_error = error;
        m_listError = listError;
    }
    // The same, about the path that @p subject makes (the parent that was
    // not found, say).
    template<typename Subject> void failAbout(Failure failure, SystemError error, Subject &&subject)
    {
        fail(failure, error);
        if (m_detailed)
            m_subject = subject();
    }
    // The shared path check refused the path for @p reason.
    void refuse(const QString &reason)
    {
        fail(Failure::PathRefused);
        m_subject = reason;
    }

    // The walk met @p finding at the path that @p path makes, relative to
    // the named folder.
    template<typename Path> void found(Finding finding, Path &&path)
    {
        if (m_finding != Finding::None && m_finding <= finding)
            return;
        m_finding = finding;
        if (m_detailed)
            m_findingPath = path();
    }
    Finding finding() const { return m_finding; }

    // An entry stays, for @p why (and the system's @p error); @p path makes
    // its path relative to the named folder, only for the first MaxNamed.
    template<typename Path> void stays(Why why, SystemError error, Path &&path)
    {
        if (++m_staying <= MaxNamed && m_detailed)
            m_named.append(Entry {path(), why, error});
    }
    int staying() const { return m_staying; }

    // The reason: one line of English.
    QString text() const;

private:
    struct Entry
    {
        QString path;
        Why why;
        SystemError error;
    };

    bool m_detailed;
    Failure m_failure = Failure::None;
    Finding m_finding = Finding::None;
    SystemError m_error = 0;
    SystemError m_listError = 0;
    int m_staying = 0;
    QString m_subject;
    QString m_findingPath;
    QVector<Entry> m_named;
};

} // namespace VellPublicPrivate

#endif // VELLPUBLIC_REMOVALREPORT_P_H
