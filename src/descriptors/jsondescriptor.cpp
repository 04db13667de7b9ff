#include "jsondescriptor_p.h"

#include "descriptorfile_p.h"
#include "jsonbounds_p.h"
#include "jsonkeptmember_p.h"
#include "jsonnames_p.h"
#include "jsonreader_p.h"
#include "qpublicdata.h"
#include "vellpublic_p.h"

#include <QtCore/QVarLengthArray>

#include <cstring>

// A JSON descriptor gives what the plain reading gives on Qt 5: readAll() of
// the file in text mode, QJsonDocument::fromJson, then
// object().value("data").toObject().value("subject").toString().toUpper()
// looked up. The reader follows fromJson's rules without its tree; what Qt
// keeps of repeated names is worked out here from the names alone.

using namespace VellPublicPrivate;

namespace
{

const QLatin1String DataKey("data");
const QLatin1String SubjectKey("subject");

class FileSource : public JsonSource
{
public:
    FileSource(DescriptorBlocks &blocks, QString *reason)
        : m_blocks(blocks)
        , m_reason(reason)
    {
    }
    int read(char *buffer, int capacity) override { return m_blocks.read(buffer, capacity, m_reason); }
    qint64 sizeHint() const override { return m_blocks.size() > 0 ? m_blocks.size() : -1; }

private:
    DescriptorBlocks &m_blocks;
    QString *m_reason;
};

// The first characters of a string, and its length.
struct Text
{
    quint32 offset = 0;
    int count = 0;
    qint64 units = 0;
};

// A "data" member of the top-level object.
struct DataMember
{
    enum class Subject { Missing, NotString, String };
    bool object = false;
    bool empty = true;
    Subject subject = Subject::Missing;
    Text text;
};

// Follows the top-level object and its "data" objects: their names, and of
// each "data" object what the lookup would find in it.
class DescriptorEvents : public JsonEvents
{
public:
    bool topIsObject() const { return m_topIsObject; }
    const QString &refusal() const { return m_refusal; }
    // The "data" member that Qt 5 keeps, or null.
    const DataMember *data() const { return m_found < 0 ? nullptr : &m_data[m_found]; }
    QString text(const Text &text) const
    {
        return QString(reinterpret_cast<const QChar *>(m_texts.data() + text.offset), text.count);
    }

    bool value(int depth, Kind kind) override
    {
        switch (depth) {
        case 0:
            m_topIsObject = kind == Kind::Object;
            return m_topIsObject;
        case 1:
            if (!m_isData)
                return false;
            m_dataOf.last() = int(m_data.size());
            m_data.append(DataMember());
            m_data.last().object = kind == Kind::Object;
            m_dataFirst = m_names.count();
            return kind == Kind::Object;
        default:
            return m_isSubject && kind == Kind::String;
        }
    }

    bool member(int depth, const JsonName &name) override
    {
        if (m_names.count() == MaxJsonHeldNames) {
            return refuse(QStringLiteral("refused: more than %1 member names of the top-level object and its "
                                         "\"data\" object held")
                              .arg(MaxJsonHeldNames));
        }
        m_names.add(name);
        const int index = m_names.count() - 1;
        if (depth == 1) {
            m_isData = m_names.compare(index, DataKey) == 0;
            m_dataOf.append(-1);
        } else {
            m_isSubject = m_names.compare(index, SubjectKey) == 0;
            m_subjectOf.append(-1);
            m_data.last().empty = false;
        }
        return true;
    }

    void text(const char16_t *first, int count, qint64 units) override
    {
        m_subjectOf.last() = int(m_subjects.size());
        m_subjects.append(keep(first, count, units));
    }

    bool objectEnds(int depth) override
    {
        if (depth == 1) {
            const int kept = qt5KeptMember(m_names, 0, m_names.count(), DataKey);
            if (kept == UnorderableMembers)
                return unorderable();
            m_found = kept < 0 ? -1 : m_dataOf[kept];
            return true;
        }
        const int kept = qt5KeptMember(m_names, m_dataFirst, m_names.count(), SubjectKey);
        if (kept == UnorderableMembers)
            return unorderable();
        DataMember &data = m_data.last();
        if (kept >= 0) {
            const int subject = m_subjectOf[kept - m_dataFirst];
            data.subject = subject < 0 ? DataMember::Subject::NotString : DataMember::Subject::String;
            if (subject >= 0) {
                // Only the kept text stays, where the others began.
                data.text = m_subjects[subject];
                std::memmove(m_texts.data() + m_subjectsFirst, m_texts.data() + data.text.offset,
                    size_t(data.text.count) * sizeof(char16_t));
                data.text.offset = m_subjectsFirst;
                m_subjectsFirst += quint32(data.text.count);
            }
        }
        m_texts.resize(int(m_subjectsFirst));
        m_subjects.clear();
        m_subjectOf.clear();
        m_names.truncate(m_dataFirst);
        return true;
    }

    qint64 nameRoom() const override { return MaxJsonHeldBytes - held(); }
    void nameTooLong() override
    {
        refuse(QStringLiteral("refused: the member names of the top-level object and its \"data\" object take more "
                              "than %1 bytes")
                   .arg(MaxJsonHeldBytes));
    }

private:
    qint64 held() const { return m_names.bytes() + 2 * qint64(m_texts.size()); }

    bool refuse(const QString &why)
    {
        if (m_refusal.isEmpty())
            m_refusal = why;
        return false;
    }

    bool unorderable()
    {
        return refuse(QStringLiteral("refused: member names that compare inconsistently (NUL bytes, lone "
                                     "surrogates) would make Qt 5 sort beyond the members of an object"));
    }

    // A text kept in the byte budget, whose room the names share: as with a
    // name that does not fit, the reading stops at the next name.
    Text keep(const char16_t *first, int count, qint64 units)
    {
        Text text;
        text.offset = quint32(m_texts.size());
        text.count = count;
        text.units = units;
        m_texts.append(first, count);
        return text;
    }

    bool m_topIsObject = false;
    JsonNames m_names;
    // Per top-level name, its index in m_data if it is "data".
    QVarLengthArray<int, 16> m_dataOf;
    QVarLengthArray<DataMember, 2> m_data;
    bool m_isData = false;
    int m_found = -1;

    // The "data" object being read: where its names begin, per name its
    // index in m_subjects if it is "subject" with a string, and those texts,
    // which follow the kept texts in m_texts from m_subjectsFirst.
    int m_dataFirst = 0;
    bool m_isSubject = false;
    QVarLengthArray<int, 32> m_subjectOf;
    QVarLengthArray<Text, 2> m_subjects;
    QVarLengthArray<char16_t, 128> m_texts;
    quint32 m_subjectsFirst = 0;

    QString m_refusal;
};

QString quoted(const QString &code, qint64 units)
{
    if (units <= JsonEvents::KeptUnits)
        return QStringLiteral("\"%1\"").arg(code);
    return QStringLiteral("\"%1...\" (%2 characters)").arg(code).arg(units);
}

} // namespace

int VellPublicPrivate::dbTypeByJsonFile(const QString &path, QString *reason, QString *named)
{
    // In text mode, as the plain reading opens it.
    DescriptorBlocks blocks;
    if (!blocks.open(path, QIODevice::ReadOnly | QIODevice::Text, reason))
        return 0;
    FileSource source(blocks, reason);
    return dbTypeByJson(source, reason, named);
}

int VellPublicPrivate::dbTypeByJson(JsonSource &source, QString *reason, QString *named)
{
    DescriptorEvents events;
    JsonReader reader(source, events);
    const JsonReader::Result result = reader.read();
    if (result == JsonReader::Result::Stopped) {
        // A source that failed has said why.
        if (!events.refusal().isEmpty())
            explain(reason, [&] { return events.refusal(); });
        return 0;
    }
    if (result == JsonReader::Result::Malformed) {
        explain(reason, [&] {
            return QStringLiteral("not well-formed JSON: %1 at offset %2")
                .arg(jsonErrorText(reader.error()))
                .arg(reader.errorOffset());
        });
        return 0;
    }
    if (!events.topIsObject()) {
        explain(reason, [] { return QStringLiteral("the top level is not a JSON object"); });
        return 0;
    }
    const DataMember *data = events.data();
    if (!data || !data->object || data->empty) {
        explain(reason, [] { return QStringLiteral("no \"data\" object, or an empty one"); });
        return 0;
    }
    // Upper-casing never shortens a string, and no code is as long as the
    // characters kept: a longer subject is looked up by those, and missed.
    const QString code = data->subject == DataMember::Subject::String ? events.text(data->text).toUpper() : QString();
    if (code.isEmpty()) {
        explain(reason, [] { return QStringLiteral("no \"subject\" string in \"data\", or an empty one"); });
        return 0;
    }
    if (named)
        *named = code;
    const int dbType = QPublicData::Instance()->GetProjectJsonDBType(code);
    if (dbType == 0) {
        explain(reason,
            [&] { return QStringLiteral("no table row has the subject code %1").arg(quoted(code, data->text.units)); });
    }
    return dbType;
}
