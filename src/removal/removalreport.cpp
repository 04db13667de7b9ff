#include "removalreport_p.h"

#include <QtCore/QStringList>

#ifdef _WIN32
#include <windows.h>
#endif

namespace
{

using VellPublicPrivate::RemovalReport;
using VellPublicPrivate::SystemError;

#ifdef _WIN32
// Texts for the codes that a removal meets and that some systems (wine)
// have no text for.
struct KnownError
{
    SystemError code;
    const char *text;
};
constexpr KnownError KnownErrors[] = {
    {ERROR_DELETE_PENDING, "its removal is pending until every program has closed it"},
    {433 /* ERROR_NO_SUCH_DEVICE */, "not a file nor a folder (a socket or a device), which this system cannot open"},
    {ERROR_NOT_A_REPARSE_POINT, "not a reparse point"},
    {ERROR_CANT_ACCESS_FILE, "the system cannot open it"},
};

// Not qt_error_string: it reads the codes that errno also uses (13, 24,
// 28) as errno values.
QString errorText(SystemError error)
{
    wchar_t *text = nullptr;
    const DWORD size
        = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = size ? QString::fromWCharArray(text, int(size)).trimmed() : QString();
    ::LocalFree(text);
    if (!message.isEmpty())
        return message;
    for (const KnownError &known : KnownErrors) {
        if (known.code == error)
            return QLatin1String(known.text);
    }
    return QStringLiteral("a system error without a text (%1)").arg(error);
}
#else
QString errorText(SystemError error)
{
    return qt_error_string(int(error));
}
#endif

// @p text, and the system's error after it where there is one: a code of
// 0 says nothing ("Success"), so it is left out.
QString withError(const QString &text, SystemError error)
{
    return error == 0 ? text : text + QStringLiteral(": ") + errorText(error);
}

// Of a folder, the named one or one inside.
QString holdsUnlisted()
{
    return QStringLiteral("not empty, yet its listing shows nothing: it holds entries that this system does not show "
                          "(links that lead nowhere or in a loop, say)");
}

QString whyText(RemovalReport::Why why, SystemError error)
{
    switch (why) {
    case RemovalReport::Why::Error:
        return error == 0 ? QStringLiteral("it could not be removed") : errorText(error);
    case RemovalReport::Why::NotFileNorFolder:
        return QStringLiteral("not a file nor a folder, so it stays");
    case RemovalReport::Why::ReadOnly:
        return QStringLiteral("read-only");
    case RemovalReport::Why::FollowedLink:
        return QStringLiteral("a link that this system follows when it opens it");
    case RemovalReport::Why::ReplacedMeanwhile:
        return QStringLiteral("replaced while the walk ran");
    case RemovalReport::Why::OtherVolume:
        return QStringLiteral("on another volume");
    case RemovalReport::Why::MadeMeanwhile:
        return QStringLiteral("made after its folder was listed");
    case RemovalReport::Why::HeldOpen:
        return QStringLiteral("held open by another program that does not share its removal");
    case RemovalReport::Why::CurrentFolder:
        return QStringLiteral("the current folder of this process");
    case RemovalReport::Why::StillThere:
        return QStringLiteral("still there after its removal: another program holds it open, or made something in it");
    case RemovalReport::Why::HoldsUnlisted:
        return holdsUnlisted();
    case RemovalReport::Why::FolderMoved:
        return QStringLiteral("its folder was moved or replaced while the walk ran, so the walk left it");
    }
    return QString();
}

} // namespace

QString VellPublicPrivate::RemovalReport::text() const
{
    switch (m_failure) {
    case Failure::None:
        return QString();
    case Failure::EmptyPath:
        return QStringLiteral("the path is empty");
    case Failure::PathRefused:
        return m_subject;
    case Failure::EndsInDot:
        return QStringLiteral("the path ends in \".\" or \"..\"");
    case Failure::NotFound:
        return withError(
            m_subject.isEmpty() ? QStringLiteral("not found") : QStringLiteral("not found: ") + m_subject, m_error);
    case Failure::NotAFolder:
        return QStringLiteral("not a folder");
    case Failure::Link:
#ifdef _WIN32
        return QStringLiteral("the path is a reparse point; links are never followed");
#else
        return QStringLiteral("the path is a symbolic link; links are never followed");
#endif
    case Failure::Root:
        return QStringLiteral("the path leads to the root, which is never removed");
    case Failure::Replaced:
        return QStringLiteral("the folder was replaced while it was being emptied");
    case Failure::LivesOn:
        return QStringLiteral("the folder was replaced just before its removal: what was put in its place went "
                              "instead, and the folder that was emptied lives on elsewhere");
    case Failure::NoSystemCalls:
        return QStringLiteral("the folder could not be removed: no file calls in ntdll");
    case Failure::DriveCurrentFolder:
        return QStringLiteral("the path names the current folder of drive %1, which is never removed").arg(m_subject);
    case Failure::DeviceName:
        return QStringLiteral("the path names the device %1, not a folder: the system reads that name as the device "
                              "in any folder; a folder of that name is reached by a \"\\\\?\\\" path")
            .arg(m_subject);
    case Failure::NameChanged:
        return QStringLiteral("the system resolves the path to another name than the one it ends in (%1): it drops "
                              "trailing dots and spaces; a folder of such a name is reached by a \"\\\\?\\\" path")
            .arg(m_subject);
    case Failure::NamedAlike:
        return withError(QStringLiteral("on this system the folder's path cannot be told from another's whose names "
                                        "differ only by trailing dots or spaces (%1), so nothing was removed")
                             .arg(m_subject),
            m_error);
    case Failure::HeldOpen:
        return QStringLiteral("the folder was emptied, but stays: another program holds it open without sharing its "
                              "removal");
    case Failure::CurrentFolder:
        return QStringLiteral("the folder was emptied, but stays: it is the current folder of this process");
    case Failure::RemovalPending:
        return QStringLiteral("the folder is still there, empty, after its removal: another program holds it open, "
                              "and it goes when that program closes it");
    case Failure::ReplacedAtTheEnd:
        return QStringLiteral("the folder was replaced just before its removal: the path now names something else, "
                              "which was left alone");
    case Failure::Moved:
        return QStringLiteral("the folder was moved away while it was being emptied, and was left where it went");
    case Failure::HoldsUnlisted:
        return QStringLiteral("the folder is ") + holdsUnlisted();
    case Failure::Stays:
        break;
    }

    switch (m_finding) {
    case Finding::MountPoint:
        return QStringLiteral("a mount point inside the folder stays: %1").arg(m_findingPath);
    case Finding::RootInside:
        return QStringLiteral("the root lies inside the folder, at %1, and is never emptied").arg(m_findingPath);
    case Finding::Moved:
        return QStringLiteral("a folder inside was moved or replaced while it was being emptied: climbing back from "
                              "%1 led to another folder, so the walk stopped there")
            .arg(m_findingPath);
    case Finding::None:
        break;
    }
    if (m_staying > 0) {
        QStringList named;
        for (const Entry &entry : m_named)
            named.append(entry.path + QStringLiteral(": ") + whyText(entry.why, entry.error));
        QString text = QStringLiteral("entries could not be removed: ") + named.join(QStringLiteral(", "));
        if (m_staying > m_named.size())
            text += QStringLiteral(" and %1 more").arg(m_staying - m_named.size());
        return text;
    }
    QString text = withError(QStringLiteral("the folder could not be removed"), m_error);
    if (m_listError != 0)
        text += QStringLiteral("; it cannot be listed: ") + errorText(m_listError);
    return text;
}
