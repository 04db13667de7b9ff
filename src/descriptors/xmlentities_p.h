#ifndef XMLENTITIES_P_H
#define XMLENTITIES_P_H

#include <QtCore/QString>

#include <vector>

namespace VellPublicPrivate
{

// The entities that an XML document declares, as Qt 5's reader keeps them:
// one name space for general and parameter entities, the first declaration
// of a name binding, later ones ignored. Names and values lie in one buffer;
// an index hashed with a key of its own finds them in time linear in the
// name, whatever names a document chooses. Everything held, the index
// included, counts towards one bound.
class XmlEntities
{
public:
    enum class Kind : quint8 { General, ExternalGeneral, Unparsed, Parameter, ExternalParameter };

    // What each entity's record and the index's first slots count.
    static constexpr qint64 RecordBytes = 32;
    static constexpr qint64 FirstIndexBytes = 64 * 4;

    explicit XmlEntities(qint64 maxBytes);

    // The entity named @p name, or -1.
    int find(const char16_t *name, int length) const;
    Kind kind(int entity) const { return m_entities[size_t(entity)].kind; }
    // The replacement text of an internal entity: where it lies, and its
    // length. The buffer may move when an entity is added; offsets stay.
    quint32 valueOffset(int entity) const { return m_entities[size_t(entity)].value; }
    int valueLength(int entity) const { return int(m_entities[size_t(entity)].valueLength); }
    char16_t at(quint32 offset) const { return m_text[offset]; }

    // How many internal general and internal parameter entities there are.
    int generalCount() const { return m_generalCount; }
    int parameterCount() const { return m_parameterCount; }

    // Declaring an entity whose name none has yet: the name, then for an
    // internal entity its value, a character at a time, then add(). False
    // past the bound.
    bool begin(const char16_t *name, int length);
    bool append(char16_t c)
    {
        if (m_text.size() < m_text.capacity() && m_bytes + 2 <= m_maxBytes) {
            m_bytes += 2;
            m_text.push_back(c);
            return true;
        }
        return appendSlowly(c);
    }
    bool add(Kind kind);

    // What the entities take by the bound's count: their names and values,
    // two bytes a character, their records and their index. While Qt's count
    // of a general entity's expansion is taken, that pass counts too: 16
    // bytes for each '&' of the value, and two for each character.
    qint64 bytes() const { return m_bytes; }

    // The first bound passed, if one was.
    bool refused() const { return m_refused; }
    QString refusal() const;

    // Qt 5.15 refuses a general entity declaration when the general entity
    // declared before it expands, by its own count, to more than 4,096
    // characters; this says so, with Qt's message, for the last one added.
    bool lastTooLarge() const { return m_lastTooLarge; }
    QString lastTooLargeMessage() const;

private:
    struct Entity
    {
        quint32 name;
        quint32 value;
        quint32 nameLength;
        quint32 valueLength;
        // Qt's count for an internal general entity: its value without the
        // references it strikes out, and, if it struck any, the expanded size.
        qint32 literal;
        qint32 expanded;
        Kind kind;
        bool hasExpanded;
    };

    bool take(qint64 bytes);
    bool appendSlowly(char16_t c);
    quint64 hash(const char16_t *name, int length) const;
    bool sameName(const Entity &entity, const char16_t *name, int length) const;
    // Puts @p entity in the first empty slot of @p index from its name's
    // hash on.
    void place(std::vector<quint32> &index, size_t entity) const;
    // -1 if the name of @p a sorts before the name of @p b, as QString's
    // operator< sorts.
    int compareNames(int a, int b) const;
    bool grow();
    void countExpansion(int entity);

    const qint64 m_maxBytes;
    qint64 m_bytes = 0;
    quint64 m_key[2] = {0, 0};
    std::vector<char16_t> m_text;
    std::vector<Entity> m_entities;
    // Open addressing: entity index + 1, 0 for an empty slot.
    std::vector<quint32> m_index;
    // Where the name being declared begins in m_text, and its length.
    quint32 m_pendingName = 0;
    quint32 m_pendingNameLength = 0;
    int m_generalCount = 0;
    int m_parameterCount = 0;
    int m_longestGeneralName = 0;
    bool m_refused = false;
    bool m_lastTooLarge = false;
};

} // namespace VellPublicPrivate

#endif // XMLENTITIES_P_H
