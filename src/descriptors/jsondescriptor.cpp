#include "descriptorfile_p.h"

#include "qpublicdata.h"
#include "vellpublic_p.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <map>
#endif

namespace
{

// Of several members with one name, Qt 6 keeps the last. Qt 5 keeps the one
// that std::sort of the object's members by name leaves last, and that sort
// is not stable beyond 16 members (below, it sorts by insertion): so
// Qt 5's choice, the descriptors' answer, is made here again by the same
// sort of the member names.

struct Span
{
    int begin = -1;
    int end = -1;
};

struct Member
{
    QString name;
    bool escaped = false; // Qt 5 holds such a name in UTF-16, others in UTF-8
    Span value;
};

// Qt 5's order of names: by UTF-16 code units when both held escapes, by
// code points (UTF-8 bytes) otherwise.
bool before(const Member &a, const Member &b)
{
    if (a.escaped && b.escaped)
        return a.name < b.name;
    const int size = std::min(a.name.size(), b.name.size());
    for (int i = 0; i < size; ++i) {
        ushort x = a.name.at(i).unicode();
        ushort y = b.name.at(i).unicode();
        if (x == y)
            continue;
        // Surrogates stand for code points above all other units.
        if (x >= 0xd800 && y >= 0xd800) {
            x = x >= 0xe000 ? x - 0x800 : x + 0x2000;
            y = y >= 0xe000 ? y - 0x800 : y + 0x2000;
        }
        return x < y;
    }
    return a.name.size() < b.name.size();
}

// The members' indices in Qt 5's order: of each run of one name, Qt 5 keeps
// the last.
std::vector<int> qt5Order(const std::vector<Member> &all)
{
    std::vector<int> order(all.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return before(all[a], all[b]); });
    return order;
}

int skipSpace(const QByteArray &json, int i)
{
    while (i < json.size() && (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r'))
        ++i;
    return i;
}

// Past the string that begins at json[i], a quote; -1 if it does not end.
int stringEnd(const QByteArray &json, int i)
{
    for (++i; i < json.size(); ++i) {
        if (json[i] == '"')
            return i + 1;
        if (json[i] == '\\')
            ++i;
    }
    return -1;
}

// The member whose name is the string json[begin, end).
Member memberNamed(const QByteArray &json, int begin, int end)
{
    Member member;
    // Qt decodes the escapes; names without them are UTF-8 that it checks.
    member.escaped = std::memchr(json.constData() + begin, '\\', end - begin) != nullptr;
    member.name = member.escaped
        ? QJsonDocument::fromJson('[' + json.mid(begin, end - begin) + ']').array().at(0).toString()
        : QString::fromUtf8(json.constData() + begin + 1, end - begin - 2);
    return member;
}

// Past the number or literal that begins at json[i].
int scalarEnd(const QByteArray &json, int i)
{
    static const char ends[] = ",}] \t\n\r";
    while (i < json.size() && !std::memchr(ends, json[i], sizeof ends - 1))
        ++i;
    return i;
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// The rest reads a document that Qt has accepted.

// Past the value that begins at json[i].
int valueEnd(const QByteArray &json, int i)
{
    if (json[i] == '"')
        return stringEnd(json, i);
    if (json[i] != '{' && json[i] != '[')
        return scalarEnd(json, i);
    int depth = 0;
    do {
        if (json[i] == '"') {
            i = stringEnd(json, i);
            continue;
        }
        if (json[i] == '{' || json[i] == '[')
            ++depth;
        else if (json[i] == '}' || json[i] == ']')
            --depth;
        ++i;
    } while (depth > 0);
    return i;
}

// The members of the object that begins at json[i], in the file's order.
std::vector<Member> members(const QByteArray &json, int i)
{
    std::vector<Member> all;
    i = skipSpace(json, i + 1);
    while (json[i] == '"') {
        const int nameEnd = stringEnd(json, i);
        Member member = memberNamed(json, i, nameEnd);
        member.value.begin = skipSpace(json, skipSpace(json, nameEnd) + 1);
        member.value.end = valueEnd(json, member.value.begin);
        all.push_back(member);
        i = skipSpace(json, member.value.end);
        if (json[i] != ',')
            break;
        i = skipSpace(json, i + 1);
    }
    return all;
}

// Where the member @p name that Qt 5 keeps in the object at json[begin]
// has its value, and whether Qt 6 keeps another.
Span qt5Member(const QByteArray &json, int begin, QLatin1String name, bool *differs)
{
    const std::vector<Member> all = members(json, begin);
    int qt5 = -1;
    for (const int index : qt5Order(all)) {
        if (all[index].name == name)
            qt5 = index;
    }
    int qt6 = -1;
    for (int index = 0; index < int(all.size()); ++index) {
        if (all[index].name == name)
            qt6 = index;
    }
    *differs = qt5 != qt6;
    return qt5 < 0 ? Span() : all[qt5].value;
}

QJsonValue valueAt(const QByteArray &json, Span span)
{
    return QJsonDocument::fromJson('[' + json.mid(span.begin, span.end - span.begin) + ']').array().at(0);
}
#else
// Qt 5 drops the other members of a repeated name without releasing the
// objects and arrays they hold, which a host reading such files again and
// again runs out of memory on. So each such value is overwritten with 0 and
// spaces before the parse. Qt's answer stays what it was:
// - it reads only the members it keeps, and which one it keeps depends on
//   the names alone: its sort compares keys only;
// - a value is overwritten only where Qt reads it as a value on its own, and
//   with as many bytes, so an error elsewhere stays where it was, offset too;
// - the scan is right on every valid prefix and gives up on anything else,
//   and past Qt's nesting limit: Qt's parse fails there, or before;
// - values are overwritten innermost first, so that checking one never
//   meets a value that leaks; and once one fails its check, Qt's parse
//   fails there, so the scan gives up.

constexpr int MaxNesting = 1024; // Qt's own

// An object or array being scanned.
struct Frame
{
    bool object = false;
    std::vector<Member> members;
};

// Overwrites the value at @p span if Qt reads it on its own. @p blanked
// holds the spans overwritten so far, from begin to end: inside this one
// they are read as 0, so no byte is read twice by these checks.
bool blank(QByteArray &json, Span span, std::map<int, int> &blanked)
{
    QByteArray check = "[";
    int at = span.begin;
    const auto inner = blanked.lower_bound(span.begin);
    auto it = inner;
    for (; it != blanked.end() && it->first < span.end; ++it) {
        check.append(json.constData() + at, it->first - at).append("0 ");
        at = it->second;
    }
    check.append(json.constData() + at, span.end - at).append(']');
    QJsonParseError error;
    QJsonDocument::fromJson(check, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    at = span.begin;
    for (auto next = inner; next != it; ++next) {
        std::memset(json.data() + at, ' ', next->first - at);
        json[next->first] = ' ';
        at = next->second;
    }
    std::memset(json.data() + at, ' ', span.end - at);
    json[span.begin] = '0';
    blanked.erase(inner, it);
    blanked.emplace(span.begin, span.end);
    return true;
}

// Overwrites the object and array values that Qt 5 drops of @p all.
bool blankDropped(QByteArray &json, const std::vector<Member> &all, std::map<int, int> &blanked)
{
    const std::vector<int> order = qt5Order(all);
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        const Span value = all[order[k]].value;
        if (!before(all[order[k]], all[order[k + 1]]) && (json[value.begin] == '{' || json[value.begin] == '[')
            && !blank(json, value, blanked))
            return false;
    }
    return true;
}

// Reads the name and colon of the member at json[i] into @p object.
bool memberName(const QByteArray &json, int &i, Frame &object)
{
    i = skipSpace(json, i);
    const int nameEnd = i < json.size() && json[i] == '"' ? stringEnd(json, i) : -1;
    const int colon = nameEnd < 0 ? -1 : skipSpace(json, nameEnd);
    if (colon < 0 || colon >= json.size() || json[colon] != ':')
        return false;
    object.members.push_back(memberNamed(json, i, nameEnd));
    i = colon + 1;
    return true;
}

void blankDroppedValues(QByteArray &json)
{
    std::vector<Frame> open;
    std::map<int, int> blanked;
    // Qt skips one byte-order mark at the start.
    int i = json.startsWith("\xef\xbb\xbf") ? 3 : 0;
    for (;;) {
        // A value begins.
        i = skipSpace(json, i);
        if (i >= json.size())
            return;
        if (!open.empty() && open.back().object)
            open.back().members.back().value.begin = i;
        const char c = json[i];
        if (c == '{' || c == '[') {
            if (open.size() == MaxNesting)
                return;
            const int next = skipSpace(json, i + 1);
            if (next >= json.size() || json[next] != (c == '{' ? '}' : ']')) {
                open.push_back(Frame());
                open.back().object = c == '{';
                i = next;
                if (c == '{' && !memberName(json, i, open.back()))
                    return;
                continue;
            }
            i = next + 1;
        } else {
            i = c == '"' ? stringEnd(json, i) : scalarEnd(json, i);
            if (i < 0)
                return;
        }
        // A value ended at i: close what ends with it, up to the next value.
        for (;;) {
            if (open.empty())
                return;
            Frame &top = open.back();
            if (top.object)
                top.members.back().value.end = i;
            i = skipSpace(json, i);
            if (i >= json.size())
                return;
            if (json[i] == ',') {
                ++i;
                if (top.object && !memberName(json, i, top))
                    return;
                break;
            }
            if (json[i] != (top.object ? '}' : ']') || (top.object && !blankDropped(json, top.members, blanked)))
                return;
            ++i;
            open.pop_back();
        }
    }
}
#endif

} // namespace

int VellPublicPrivate::dbTypeByJsonFile(const QString &path, QString *reason, QString *named)
{
    QFile file;
    QByteArray json;
    if (openRegularFile(path, file, QIODevice::ReadOnly | QIODevice::Text, reason, -1) < 0
        || !readAtMost(file, MaxJsonDescriptorBytes, json, reason))
        return 0;
    file.close();

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    blankDroppedValues(json);
#endif
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        explain(reason, [&] {
            return QStringLiteral("not well-formed JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset);
        });
        return 0;
    }
    if (!document.isObject()) {
        explain(reason, [] { return QStringLiteral("the top level is not a JSON object"); });
        return 0;
    }

    // A missing or non-object "data" gives an empty object, and a missing or
    // non-string "subject" the empty string.
    QJsonObject data = document.object().value(QLatin1String("data")).toObject();
    QJsonValue subject;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    bool differs = false;
    const Span dataSpan = qt5Member(json, json.indexOf('{'), QLatin1String("data"), &differs);
    if (differs) {
        document = QJsonDocument();
        data = dataSpan.begin < 0 ? QJsonObject() : valueAt(json, dataSpan).toObject();
    }
    if (!data.isEmpty()) {
        const Span subjectSpan = qt5Member(json, dataSpan.begin, QLatin1String("subject"), &differs);
        if (differs)
            subject = subjectSpan.begin < 0 ? QJsonValue() : valueAt(json, subjectSpan);
        else
            subject = data.value(QLatin1String("subject"));
    }
#else
    subject = data.value(QLatin1String("subject"));
#endif
    if (data.isEmpty()) {
        explain(reason, [] { return QStringLiteral("no \"data\" object, or an empty one"); });
        return 0;
    }
    const QString code = subject.toString().toUpper();
    if (code.isEmpty()) {
        explain(reason, [] { return QStringLiteral("no \"subject\" string in \"data\", or an empty one"); });
        return 0;
    }
    if (named)
        *named = code;
    const int dbType = QPublicData::Instance()->GetProjectJsonDBType(code);
    if (dbType == 0)
        explain(reason, [&] { return QStringLiteral("no table row has the subject code \"%1\"").arg(code); });
    return dbType;
}
