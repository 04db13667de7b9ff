#include "xmlentities_p.h"

#include <QtCore/QRandomGenerator>

#include <algorithm>

namespace
{

// The limit of Qt 5.15's count of an entity's expansion.
constexpr int QtEntityCharacterLimit = 4096;

constexpr quint64 rotate(quint64 x, int b)
{
    return (x << b) | (x >> (64 - b));
}

void sipRound(quint64 &v0, quint64 &v1, quint64 &v2, quint64 &v3)
{
    v0 += v1;
    v1 = rotate(v1, 13) ^ v0;
    v0 = rotate(v0, 32);
    v2 += v3;
    v3 = rotate(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotate(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotate(v1, 17) ^ v2;
    v2 = rotate(v2, 32);
}

} // namespace

VellPublicPrivate::XmlEntities::XmlEntities(qint64 maxBytes)
    : m_maxBytes(maxBytes)
{
}

// SipHash-1-3 of the name's UTF-16 code units, four to a word.
quint64 VellPublicPrivate::XmlEntities::hash(const char16_t *name, int length) const
{
    quint64 v0 = m_key[0] ^ 0x736f6d6570736575ULL;
    quint64 v1 = m_key[1] ^ 0x646f72616e646f6dULL;
    quint64 v2 = m_key[0] ^ 0x6c7967656e657261ULL;
    quint64 v3 = m_key[1] ^ 0x7465646279746573ULL;
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        const quint64 m = quint64(name[i]) | (quint64(name[i + 1]) << 16) | (quint64(name[i + 2]) << 32)
            | (quint64(name[i + 3]) << 48);
        v3 ^= m;
        sipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    quint64 last = quint64(quint32(length) * 2) << 56;
    for (int shift = 0; i < length; ++i, shift += 16)
        last |= quint64(name[i]) << shift;
    v3 ^= last;
    sipRound(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xff;
    sipRound(v0, v1, v2, v3);
    sipRound(v0, v1, v2, v3);
    sipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

bool VellPublicPrivate::XmlEntities::sameName(const Entity &entity, const char16_t *name, int length) const
{
    return entity.nameLength == quint32(length) && std::equal(name, name + length, m_text.data() + entity.name);
}

int VellPublicPrivate::XmlEntities::compareNames(int a, int b) const
{
    const Entity &first = m_entities[size_t(a)];
    const Entity &second = m_entities[size_t(b)];
    const char16_t *one = m_text.data() + first.name;
    const char16_t *other = m_text.data() + second.name;
    const int length = int(first.nameLength);
    const int common = std::min(length, int(second.nameLength));
    for (int i = 0; i < common; ++i) {
        if (one[i] != other[i])
            return one[i] < other[i] ? -1 : 1;
    }
    return length < int(second.nameLength) ? -1 : length > int(second.nameLength) ? 1 : 0;
}

int VellPublicPrivate::XmlEntities::find(const char16_t *name, int length) const
{
    if (m_index.empty())
        return -1;
    const size_t mask = m_index.size() - 1;
    for (size_t slot = size_t(hash(name, length)) & mask;; slot = (slot + 1) & mask) {
        const quint32 entry = m_index[slot];
        if (entry == 0)
            return -1;
        if (sameName(m_entities[entry - 1], name, length))
            return int(entry - 1);
    }
}

void VellPublicPrivate::XmlEntities::place(std::vector<quint32> &index, size_t entity) const
{
    const Entity &placed = m_entities[entity];
    const size_t mask = index.size() - 1;
    size_t slot = size_t(hash(m_text.data() + placed.name, int(placed.nameLength))) & mask;
    while (index[slot] != 0)
        slot = (slot + 1) & mask;
    index[slot] = quint32(entity + 1);
}

bool VellPublicPrivate::XmlEntities::take(qint64 bytes)
{
    if (m_refused || m_bytes + bytes > m_maxBytes) {
        m_refused = true;
        return false;
    }
    m_bytes += bytes;
    return true;
}

bool VellPublicPrivate::XmlEntities::appendSlowly(char16_t c)
{
    if (!take(2))
        return false;
    if (m_text.size() == m_text.capacity()) {
        // Grown by half, never beyond what the bound lets the text hold.
        const size_t most = size_t(m_maxBytes / 2);
        m_text.reserve(std::min(most, std::max<size_t>(m_text.capacity() + m_text.capacity() / 2, 1024)));
    }
    m_text.push_back(c);
    return true;
}

bool VellPublicPrivate::XmlEntities::begin(const char16_t *name, int length)
{
    for (int i = 0; i < length; ++i) {
        if (!append(name[i]))
            return false;
    }
    m_pendingName = quint32(m_text.size()) - quint32(length);
    m_pendingNameLength = quint32(length);
    return true;
}

bool VellPublicPrivate::XmlEntities::grow()
{
    if (m_index.empty()) {
        // A key of this reading's own, drawn with its first entity: no
        // document can choose names that meet in the index.
        m_key[0] = QRandomGenerator::global()->generate64();
        m_key[1] = QRandomGenerator::global()->generate64();
    }
    // The index at most half full.
    const size_t slots = m_index.empty() ? size_t(FirstIndexBytes / sizeof(quint32)) : m_index.size() * 2;
    if (!take(qint64(slots - m_index.size()) * qint64(sizeof(quint32))))
        return false;
    std::vector<quint32> index(slots, 0);
    for (size_t i = 0; i < m_entities.size(); ++i)
        place(index, i);
    m_index.swap(index);
    return true;
}

bool VellPublicPrivate::XmlEntities::add(Kind kind)
{
    static_assert(sizeof(Entity) <= RecordBytes, "an entity's record counts less than it takes");
    if (!take(RecordBytes) || ((m_entities.size() + 1) * 2 > m_index.size() && !grow()))
        return false;
    const bool internal = kind == Kind::General || kind == Kind::Parameter;
    const quint32 value = m_pendingName + m_pendingNameLength;
    const Entity entity
        = {m_pendingName, value, m_pendingNameLength, internal ? quint32(m_text.size()) - value : 0, 0, 0, kind, false};
    const int index = int(m_entities.size());
    m_entities.push_back(entity);
    place(m_index, size_t(index));
    if (kind == Kind::General) {
        ++m_generalCount;
        m_longestGeneralName = std::max(m_longestGeneralName, int(entity.nameLength));
        countExpansion(index);
    } else if (kind == Kind::Parameter) {
        ++m_parameterCount;
    }
    return !m_refused;
}

// Qt 5.15 counts an entity's expansion from its value: it strikes out of the
// value every "&name;" of a general entity declared by then (itself
// included), name by name in sorted order, each name once from left to right,
// and counts the strikes. A strike can join the text around it into a new
// "&name;": that one is struck later only if its name sorts after the names
// struck inside it. The count is what is left, plus for each strike the
// struck entity's own count and its expanded size, if it has one (in 32-bit
// arithmetic that wraps). An entity that strikes nothing has no expanded size
// and is never judged. Each "&" opens a candidate and each ";" closes the
// innermost open one, so one pass with a stack finds every strike.
void VellPublicPrivate::XmlEntities::countExpansion(int index)
{
    m_lastTooLarge = false;
    const Entity entity = m_entities[size_t(index)];
    const char16_t *value = m_text.data() + entity.value;
    const int length = int(entity.valueLength);
    // What the pass takes, counted as held: 16 bytes for each '&', and at
    // most the value again for the names it reads.
    const qint64 ampersands = std::count(value, value + length, u'&');
    if (ampersands > 0 && m_bytes + 16 * ampersands + 2 * qint64(length) > m_maxBytes) {
        m_refused = true;
        return;
    }
    struct Open
    {
        quint32 textStart;
        quint32 textLength;
        // The greatest name struck inside, or -1.
        qint32 greatest;
        bool dead;
    };
    std::vector<Open> open;
    std::vector<char16_t> text;
    const int longest = m_longestGeneralName;
    quint32 struck = 0;
    quint32 others = 0;
    quint32 selfStrikes = 0;
    bool strikes = false;
    for (int i = 0; i < length; ++i) {
        const char16_t c = value[i];
        if (c == '&') {
            open.push_back({quint32(text.size()), 0, -1, false});
        } else if (c == ';') {
            if (open.empty())
                continue;
            const Open inner = open.back();
            open.pop_back();
            int name = -1;
            if (!inner.dead && int(inner.textLength) <= longest) {
                name = find(text.data() + inner.textStart, int(inner.textLength));
                if (name >= 0 && m_entities[size_t(name)].kind != Kind::General)
                    name = -1;
                if (name >= 0 && inner.greatest >= 0 && compareNames(name, inner.greatest) <= 0)
                    name = -1;
            }
            text.resize(inner.textStart);
            if (name < 0) {
                // It stays, and so does whatever encloses it.
                if (!open.empty())
                    open.back().dead = true;
                continue;
            }
            strikes = true;
            struck += inner.textLength + 2;
            if (name == index) {
                ++selfStrikes;
            } else {
                const Entity &other = m_entities[size_t(name)];
                others += quint32(other.hasExpanded ? other.expanded : 0) + quint32(other.literal);
            }
            if (!open.empty()) {
                Open &outer = open.back();
                if (outer.greatest < 0 || compareNames(name, outer.greatest) > 0)
                    outer.greatest = name;
            }
        } else if (!open.empty()) {
            Open &top = open.back();
            if (int(top.textLength) <= longest)
                text.push_back(c);
            ++top.textLength;
        }
    }
    Entity &counted = m_entities[size_t(index)];
    counted.literal = qint32(quint32(length) - struck);
    if (!strikes)
        return;
    // Qt reads the entity's own expanded size while it adds it up, in an
    // order that its hash seed decides; this takes its own strikes first.
    const quint32 literal = quint32(counted.literal);
    const quint32 expanded = literal + (literal + literal) * selfStrikes + others;
    counted.expanded = qint32(expanded);
    counted.hasExpanded = true;
    m_lastTooLarge = counted.expanded > QtEntityCharacterLimit;
}

QString VellPublicPrivate::XmlEntities::refusal() const
{
    return QStringLiteral("refused: the declared entities take more than %1 bytes").arg(m_maxBytes);
}

QString VellPublicPrivate::XmlEntities::lastTooLargeMessage() const
{
    for (auto it = m_entities.crbegin(); it != m_entities.crend(); ++it) {
        if (it->kind != Kind::General)
            continue;
        return QStringLiteral(
            "The XML entity \"%1\" expands to a string that is too large to process (%2 characters > %3).")
            .arg(QString(reinterpret_cast<const QChar *>(m_text.data() + it->name), int(it->nameLength)))
            .arg(it->expanded)
            .arg(QtEntityCharacterLimit);
    }
    return QString();
}
