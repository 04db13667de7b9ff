#include "descriptorfile_p.h"

#include "qpublicdata.h"
#include "vellpublic_p.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>
#endif

namespace
{

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// Of several members with one name, Qt 6 keeps the last. Qt 5 keeps the one
// that std::sort of the object's members by name leaves last, and that sort
// is not stable beyond 16 members (below, it sorts by insertion): so
// Qt 5's choice, the descriptors' answer, is made here again by the same
// sort of the member names, on the bytes of a document that Qt accepted.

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

int skipSpace(const QByteArray &json, int i)
{
    while (i < json.size() && (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r'))
        ++i;
    return i;
}

// Past the string that begins at json[i], a quote.
int stringEnd(const QByteArray &json, int i)
{
    for (++i; json[i] != '"'; ++i) {
        if (json[i] == '\\')
            ++i;
    }
    return i + 1;
}

// Past the value that begins at json[i].
int valueEnd(const QByteArray &json, int i)
{
    if (json[i] == '"')
        return stringEnd(json, i);
    if (json[i] != '{' && json[i] != '[') {
        static const char ends[] = ",}] \t\n\r";
        while (!std::memchr(ends, json[i], sizeof ends - 1))
            ++i;
        return i;
    }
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
        const QByteArray name = json.mid(i, nameEnd - i);
        Member member;
        // Qt decodes the escapes; names without them are UTF-8 that it checked.
        member.escaped = name.contains('\\');
        member.name = member.escaped ? QJsonDocument::fromJson('[' + name + ']').array().at(0).toString()
                                     : QString::fromUtf8(name.constData() + 1, name.size() - 2);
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
    std::vector<int> order(all.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return before(all[a], all[b]); });
    int qt5 = -1;
    for (const int index : order) {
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
#endif

} // namespace

int VellPublicPrivate::dbTypeByJsonFile(const QString &path, QString *reason, QString *named)
{
    QFile file;
    QByteArray json;
    if (openRegularFile(path, file, QIODevice::ReadOnly | QIODevice::Text, reason, -1) < 0
        || !readAtMost(file, path, MaxJsonDescriptorBytes, json, reason))
        return 0;
    file.close();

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
