#ifndef JSONKEPTMEMBER_P_H
#define JSONKEPTMEMBER_P_H

#include <QtCore/QLatin1String>

namespace VellPublicPrivate
{

class JsonNames;

// Answers of qt5KeptMember() besides an index.
constexpr int NoSuchMember = -1;
// The names compare so inconsistently that Qt 5's sort would step outside
// the object's members, where what it does is undefined.
constexpr int UnorderableMembers = -2;

// The member that Qt 5's QJsonObject::value(@p key) finds in an object whose
// members have, in the file's order, the names [@p first, @p last) of
// @p names: Qt 5's parser sorts an object's members with std::sort
// (libstdc++'s introsort, which is not stable: beyond 16 members equal names
// do not stay in the file's order), keeps the last of each run of equal
// names, and value() then searches the result with std::lower_bound. Gives
// the name's index, NoSuchMember or UnorderableMembers.
int qt5KeptMember(const JsonNames &names, int first, int last, QLatin1String key);

} // namespace VellPublicPrivate

#endif // JSONKEPTMEMBER_P_H
