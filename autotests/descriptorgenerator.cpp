#include "descriptorgenerator.h"

#include "testrandom.h"
#include "unicodebytes.h"

#include <QHash>
#include <QStringList>

namespace
{

// Words of a cost estimate in Chinese, with their GBK bytes, so that a GBK
// document needs no codec.
struct Word
{
    const char16_t *text;
    const char *gbk;
};
const Word ChineseWords[] = {
    {u"\u5de5\u7a0b", "\xb9\xa4\xb3\xcc"},
    {u"\u9020\u4ef7", "\xd4\xec\xbc\xdb"},
    {u"\u6e05\u5355", "\xc7\xe5\xb5\xa5"},
    {u"\u6570\u91cf", "\xca\xfd\xc1\xbf"},
    {u"\u5355\u4f4d", "\xb5\xa5\xce\xbb"},
    {u"\u540d\u79f0", "\xc3\xfb\xb3\xc6"},
    {u"\u9879\u76ee", "\xcf\xee\xc4\xbf"},
    {u"\u7ba1\u7406", "\xb9\xdc\xc0\xed"},
    {u"\u571f\u5efa", "\xcd\xc1\xbd\xa8"},
    {u"\u5b89\u88c5", "\xb0\xb2\xd7\xb0"},
    {u"\u94a2\u7b4b", "\xb8\xd6\xbd\xee"},
    {u"\u6df7\u51dd\u571f", "\xbb\xec\xc4\xfd\xcd\xc1"},
    {u"\u8bf4\u660e", "\xcb\xb5\xc3\xf7"},
    {u"\u7f16\u53f7", "\xb1\xe0\xba\xc5"},
};

const char *const LatinWords[] = {"caf\xe9", "B\xfcro",
    "Stra\xdf"
    "e",
    "m\xb2", "\xb5m", "\xa9 2024", "na\xefve"};
const char *const AsciiWords[]
    = {"office block", "school", "bridge", "Phase 2", "rev. 3", "warehouse", "site", "tower", "car park"};
const char *const Subjects[] = {"VASS", "VAS5", "VAS6", "KEV", "KEV4", "ROXS", "HUXS", "HUX6", "PELS", "SOVS", "DRUS",
    "MEZS", "KURS", "ZOB", "VASS_OL", "DRUS_OL", "VASPF", "KEVS"};
const char *const OtherSubjects[] = {"VASX", "ABC", "TESSARO", "KEV9", "V", "VAS 5", "HUX5S"};

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Gbk, Latin1, Windows1252 };

// The characters that a document of @p encoding may hold, as words.
QString word(Random &random, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Gbk:
        return random.chance(60) ? QString::fromUtf16(random.pick(ChineseWords).text)
                                 : QString::fromLatin1(random.pick(AsciiWords));
    case Encoding::Latin1:
    case Encoding::Windows1252:
        return random.chance(50) ? QString::fromLatin1(random.pick(LatinWords))
                                 : QString::fromLatin1(random.pick(AsciiWords));
    default:
        switch (random.below(4)) {
        case 0:
            return QString::fromUtf16(random.pick(ChineseWords).text);
        case 1:
            return QString::fromLatin1(random.pick(LatinWords));
        default:
            return QString::fromLatin1(random.pick(AsciiWords));
        }
    }
}

QString words(Random &random, Encoding encoding, int count)
{
    QStringList all;
    for (int i = 0; i < count; ++i)
        all << word(random, encoding);
    return all.join(QLatin1Char(' '));
}

QByteArray encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8Bom:
        return "\xef\xbb\xbf" + text.toUtf8();
    case Encoding::Utf16Le:
        return UnicodeBytes::utf16(text, false);
    case Encoding::Utf16Be:
        return UnicodeBytes::utf16(text, true);
    case Encoding::Latin1:
    case Encoding::Windows1252:
        return text.toLatin1();
    case Encoding::Gbk: {
        static const QHash<QChar, QByteArray> gbk = [] {
            QHash<QChar, QByteArray> map;
            for (const Word &w : ChineseWords) {
                const QString text = QString::fromUtf16(w.text);
                for (int i = 0; i < text.size(); ++i)
                    map.insert(text.at(i), QByteArray(w.gbk + 2 * i, 2));
            }
            return map;
        }();
        QByteArray bytes;
        for (const QChar c : text)
            bytes += c.unicode() < 0x80 ? QByteArray(1, char(c.unicode())) : gbk.value(c, "?");
        return bytes;
    }
    }
    return QByteArray();
}

// Escapes what XML text may not hold as it is, now and then by character
// reference.
QString xmlEscaped(Random &random, const QString &text, bool attribute)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (attribute && c == QLatin1Char('"'))
            escaped += QLatin1String("&quot;");
        else if (c.unicode() > 0x7f && random.chance(5))
            escaped += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
        else
            escaped += c;
    }
    return escaped;
}

// Writes a pretty-printed or compact document, one line at a time.
class Lines
{
public:
    Lines(Random &random)
    {
        static const char *const ends[] = {"\n", "\r\n", "\n", ""};
        static const char *const indents[] = {"  ", "    ", "\t", " "};
        m_end = QLatin1String(random.pick(ends));
        m_indent = m_end.isEmpty() ? QString() : QLatin1String(random.pick(indents));
    }

    void line(int depth, const QString &text) { m_text += m_indent.repeated(depth) + text + m_end; }
    void raw(const QString &text) { m_text += text; }
    QString end() const { return m_end; }
    QString indent(int depth) const { return m_indent.repeated(depth); }
    QString text() const { return m_text; }

private:
    QString m_end;
    QString m_indent;
    QString m_text;
};

// How many items a descriptor lists: none (one in five), up to @p few (one
// in two), up to @p some, or (one in twenty) from @p longMin to @p longMax.
int itemCount(Random &random, int few, int some, int longMin, int longMax)
{
    const int tier = random.below(20);
    if (tier < 4)
        return 0;
    if (tier < 14)
        return random.between(1, few);
    if (tier < 19)
        return random.between(few, some);
    return random.between(longMin, longMax);
}

// A realistic fault in @p text, at a place of the generator's choice.
QString fault(Random &random, const QString &text, const QStringList &strays)
{
    const int at = random.below(int(text.size()));
    if (random.chance(40))
        return text.left(at);
    return text.left(at) + random.pick(strays) + text.mid(at);
}

// The text of the ProjectType element: mostly the product, in the ways
// that files spell it.
QString productText(Random &random, const Lines &lines, bool productEntity)
{
    switch (random.below(30)) {
    case 0:
        return QStringLiteral("tessaro");
    case 1:
        return QStringLiteral("Tessaro");
    case 2:
        return productEntity ? QStringLiteral("&product;") : QStringLiteral("TESSARO");
    case 3:
        return QStringLiteral("<![CDATA[TESSARO]]>");
    case 4:
        return QStringLiteral("TESS<!-- split -->ARO");
    case 5:
        return QStringLiteral("&#84;ESSARO");
    case 6:
        return QStringLiteral("VAS6");
    case 7:
        return QStringLiteral("HUX5");
    case 8:
        return QString();
    case 9:
        return random.chance(50) ? QStringLiteral(" TESSARO") : QStringLiteral("TESSARO ");
    case 10:
        // Pretty-printed onto a line of its own.
        return lines.end() + lines.indent(3) + QStringLiteral("TESSARO") + lines.end() + lines.indent(2);
    case 11:
        return QStringLiteral("TESSARO<Version>2</Version>");
    default:
        return QStringLiteral("TESSARO");
    }
}

} // namespace

DescriptorGenerator::Descriptor DescriptorGenerator::xml(quint64 seed)
{
    Random random(seed);
    static const Encoding encodings[]
        = {Encoding::Utf8, Encoding::Utf8, Encoding::Utf8, Encoding::Utf8Bom, Encoding::Utf8Bom, Encoding::Utf16Le,
            Encoding::Utf16Be, Encoding::Gbk, Encoding::Gbk, Encoding::Latin1, Encoding::Windows1252};
    const Encoding encoding = random.pick(encodings);
    Lines lines(random);

    // The prolog.
    QString encodingName;
    switch (encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        encodingName = random.chance(80) ? QStringLiteral("UTF-8") : QStringLiteral("utf-8");
        break;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        encodingName = QStringLiteral("UTF-16");
        break;
    case Encoding::Gbk:
        encodingName = random.chance(80) ? QStringLiteral("GBK") : QStringLiteral("GB18030");
        break;
    case Encoding::Latin1:
        encodingName = QStringLiteral("ISO-8859-1");
        break;
    case Encoding::Windows1252:
        encodingName = QStringLiteral("windows-1252");
        break;
    }
    const bool declared = encoding == Encoding::Gbk || encoding == Encoding::Latin1 || encoding == Encoding::Windows1252
        || random.chance(70);
    if (declared) {
        const QString quote = random.chance(85) ? QStringLiteral("\"") : QStringLiteral("'");
        QString declaration = QStringLiteral("<?xml version=") + quote + QStringLiteral("1.0") + quote;
        if (encoding != Encoding::Utf8 || random.chance(80))
            declaration += QStringLiteral(" encoding=%1%2%1").arg(quote, encodingName);
        if (random.chance(20))
            declaration
                += QStringLiteral(" standalone=%1%2%1").arg(quote, QLatin1String(random.chance(50) ? "yes" : "no"));
        lines.line(0, declaration + QStringLiteral("?>"));
    }
    if (random.chance(25))
        lines.line(0, QStringLiteral("<!-- exported %1 -->").arg(words(random, encoding, 2)));
    if (random.chance(10))
        lines.line(0, QStringLiteral("<?xml-stylesheet type=\"text/xsl\" href=\"project.xsl\"?>"));

    // The DTD.
    bool productEntity = false;
    QStringList textEntities;
    QStringList externalEntities;
    const int dtd = random.below(10);
    if (dtd == 0) {
        lines.line(0, QStringLiteral("<!DOCTYPE Project SYSTEM \"project.dtd\">"));
    } else if (dtd <= 3) {
        const QString head = random.chance(30)
            ? QStringLiteral("<!DOCTYPE Project PUBLIC \"-//Estimates//DTD Project 1.0//EN\" \"project.dtd\" [")
            : QStringLiteral("<!DOCTYPE Project [");
        lines.line(0, head);
        if (random.chance(60)) {
            lines.line(1, QStringLiteral("<!ELEMENT Project (ProjectInfo, Items?)>"));
            lines.line(1, QStringLiteral("<!ELEMENT ProjectInfo (Name | Code | ProjectType | Version)*>"));
            lines.line(1, QStringLiteral("<!ELEMENT Items (Item*)>"));
            lines.line(1, QStringLiteral("<!ELEMENT Item (#PCDATA | Name | Quantity)*>"));
        }
        if (random.chance(40)) {
            lines.line(1, QStringLiteral("<!ENTITY % item \"<!ATTLIST Item id CDATA #IMPLIED unit CDATA 'm'>\">"));
            // Within a declaration, a parameter reference is an error in
            // the internal subset, which some hand-written DTDs make.
            lines.line(1, random.chance(90) ? QStringLiteral("%item;") : QStringLiteral("<!ATTLIST Name %item;>"));
        }
        if (random.chance(40))
            lines.line(1, QStringLiteral("<!ATTLIST Project version CDATA \"1.0\" lang CDATA #IMPLIED>"));
        if (random.chance(50)) {
            lines.line(1, QStringLiteral("<!-- entities of the company -->"));
            lines.line(1, QStringLiteral("<!ENTITY company \"%1 &amp; Co.\">").arg(words(random, encoding, 2)));
            textEntities << QStringLiteral("company");
        }
        if (random.chance(35)) {
            lines.line(1, QStringLiteral("<!ENTITY product \"TESSARO\">"));
            productEntity = true;
        }
        if (random.chance(20)) {
            lines.line(1, QStringLiteral("<!ENTITY copy \"&#169;\"><!ENTITY sign \"&copy; &company;\">"));
            if (textEntities.contains(QStringLiteral("company")))
                textEntities << QStringLiteral("sign");
            textEntities << QStringLiteral("copy");
        }
        if (random.chance(20)) {
            lines.line(1, QStringLiteral("<!NOTATION png SYSTEM \"image/png\">"));
            lines.line(1, QStringLiteral("<!ENTITY logo SYSTEM \"logo.png\" NDATA png>"));
            lines.line(1, QStringLiteral("<!ENTITY terms SYSTEM \"terms.xml\">"));
            externalEntities << QStringLiteral("terms");
        }
        if (random.chance(15)) {
            lines.line(1, QStringLiteral("<!ENTITY % extra \"<!ENTITY site '%1'>\">").arg(word(random, encoding)));
            lines.line(1, QStringLiteral("%extra;"));
            textEntities << QStringLiteral("site");
        }
        lines.line(0, QStringLiteral("]>"));
    }

    // The document element.
    static const char *const otherRoots[] = {"project", "Projects", "ProjectFile"};
    const QString root = QLatin1String(random.chance(94) ? "Project" : random.pick(otherRoots));
    QString rootTag = QLatin1Char('<') + root;
    if (random.chance(50))
        rootTag += QStringLiteral(" version=\"%1.%2\"").arg(random.between(1, 5)).arg(random.below(10));
    if (random.chance(25))
        rootTag += QStringLiteral(" xmlns=\"urn:estimates:project\"");
    if (random.chance(15))
        rootTag += QStringLiteral(" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                  "xsi:noNamespaceSchemaLocation=\"project.xsd\"");
    if (random.chance(20))
        rootTag += QStringLiteral(" name='%1'").arg(xmlEscaped(random, words(random, encoding, 2), true));
    lines.line(0, rootTag + QLatin1Char('>'));

    const auto textOf = [&](int count) {
        QString text = xmlEscaped(random, words(random, encoding, count), false);
        if (!textEntities.isEmpty() && random.chance(15))
            text += QStringLiteral(" &%1;").arg(random.pick(textEntities));
        if (!externalEntities.isEmpty() && random.chance(10))
            text += QStringLiteral("&%1;").arg(random.pick(externalEntities));
        if (random.chance(3))
            text += QStringLiteral(" &nbsp;");
        if (random.chance(5))
            text += QStringLiteral(" R&amp;D &lt;draft&gt;");
        return text;
    };

    if (random.chance(15))
        lines.line(1,
            QStringLiteral("<Header><Tool>%1</Tool><Saved>2024-03-0%2</Saved></Header>")
                .arg(textOf(1))
                .arg(random.between(1, 9)));
    const bool info = random.chance(94);
    if (info) {
        lines.line(1, QStringLiteral("<ProjectInfo>"));
        QStringList children;
        children << QStringLiteral("<Name>%1</Name>").arg(textOf(random.between(1, 4)));
        children << QStringLiteral("<Code>P-%1</Code>").arg(random.between(100, 99999));
        if (random.chance(40))
            children
                << QStringLiteral("<Description><![CDATA[%1 <b>&</b>]]></Description>").arg(words(random, encoding, 3));
        if (random.chance(30))
            children << QStringLiteral("<Version>%1</Version>").arg(random.between(1, 9));
        const QString type = productText(random, lines, productEntity);
        int typeAt = random.below(int(children.size()) + 1);
        if (random.chance(92)) {
            const QString element = type.isEmpty() && random.chance(50)
                ? QStringLiteral("<ProjectType/>")
                : QStringLiteral("<ProjectType>%1</ProjectType>").arg(type);
            if (random.chance(4))
                children.insert(typeAt, QStringLiteral("<Details>%1</Details>").arg(element));
            else
                children.insert(typeAt, element);
            if (random.chance(5))
                children.insert(
                    random.below(int(children.size()) + 1), QStringLiteral("<ProjectType>VAS6</ProjectType>"));
        }
        for (const QString &child : children) {
            if (random.chance(10))
                lines.line(2, QStringLiteral("<!-- %1 -->").arg(words(random, encoding, 1)));
            lines.line(2, child);
        }
        lines.line(1, QStringLiteral("</ProjectInfo>"));
        if (random.chance(5))
            lines.line(1, QStringLiteral("<ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>"));
    }

    // The items: most descriptors list a few, some thousands.
    const int items = itemCount(random, 20, 400, 2000, 5000);
    if (items > 0) {
        lines.line(1, QStringLiteral("<Items count=\"%1\">").arg(items));
        for (int i = 0; i < items; ++i) {
            const QString quantity = QStringLiteral("%1.%2").arg(random.below(1000)).arg(random.below(100));
            if (random.chance(30)) {
                lines.line(2,
                    QStringLiteral("<Item id=\"%1\" name=\"%2\" quantity='%3'/>")
                        .arg(i)
                        .arg(xmlEscaped(random, word(random, encoding), true), quantity));
                continue;
            }
            lines.line(2, QStringLiteral("<Item id=\"%1\">").arg(i));
            lines.line(3, QStringLiteral("<Name>%1</Name>").arg(textOf(random.between(1, 3))));
            lines.line(3, QStringLiteral("<Quantity unit=\"m&#179;\">%1</Quantity>").arg(quantity));
            if (random.chance(10))
                lines.line(3, QStringLiteral("<Note><![CDATA[%1]]></Note>").arg(words(random, encoding, 2)));
            if (random.chance(5))
                lines.line(3, QStringLiteral("<?calc rule=\"%1\"?>").arg(random.below(10)));
            lines.line(2, QStringLiteral("</Item>"));
        }
        lines.line(1, QStringLiteral("</Items>"));
    }
    lines.line(0, QStringLiteral("</%1>").arg(root));
    if (random.chance(10))
        lines.line(0, QStringLiteral("<!-- end -->"));

    QString text = lines.text();
    if (random.chance(5)) {
        text = fault(random, text,
            {QStringLiteral("&"), QStringLiteral("<"), QStringLiteral("</x>"), QStringLiteral("R&D "),
                QStringLiteral("<a b=1>")});
    }
    return {QStringLiteral("descriptor.xml"), encode(text, encoding)};
}

namespace
{

// A JSON string of @p text, escaped as serializers write it: some escape
// every non-ASCII character, some only what they must.
QString jsonString(Random &random, const QString &text, bool escapeAll)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            quoted += QLatin1String("\\\"");
            break;
        case '\\':
            quoted += QLatin1String("\\\\");
            break;
        case '\n':
            quoted += QLatin1String("\\n");
            break;
        case '/':
            quoted += random.chance(50) ? QStringLiteral("\\/") : QStringLiteral("/");
            break;
        default:
            if (c.unicode() < 0x20 || (escapeAll && c.unicode() > 0x7e))
                quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
    }
    return quoted + QLatin1Char('"');
}

// A writer of JSON members, pretty-printed or compact.
class JsonWriter
{
public:
    explicit JsonWriter(Random &random)
        : m_lines(random)
    {
        m_space = random.chance(70) ? QStringLiteral(" ") : QString();
    }

    QString member(const QString &name, const QString &value) const
    {
        return name + QLatin1Char(':') + m_space + value;
    }

    // An object of @p members, or an array of @p values, at @p depth.
    QString object(const QStringList &members, int depth) const { return container("{}", members, depth); }
    QString array(const QStringList &values, int depth) const { return container("[]", values, depth); }

    QString end() const { return m_lines.end(); }

private:
    QString container(const char brackets[3], const QStringList &items, int depth) const
    {
        if (items.isEmpty())
            return QLatin1String(brackets);
        const QString inner = m_lines.end() + m_lines.indent(depth + 1);
        return QLatin1Char(brackets[0]) + inner + items.join(QLatin1Char(',') + inner) + m_lines.end()
            + m_lines.indent(depth) + QLatin1Char(brackets[1]);
    }

    Lines m_lines;
    QString m_space;
};

QString number(Random &random)
{
    switch (random.below(6)) {
    case 0:
        return QString::number(random.below(1000000));
    case 1:
        return QStringLiteral("-%1").arg(random.below(100));
    case 2:
        return QStringLiteral("%1.%2").arg(random.below(10000)).arg(random.below(100), 2, 10, QLatin1Char('0'));
    case 3:
        return QStringLiteral("%1e%2").arg(random.between(1, 9)).arg(random.between(-5, 20));
    case 4:
        return QStringLiteral("12345678901234567890");
    default:
        return QStringLiteral("0");
    }
}

// Names that Qt 5 and a copy of its member order may rank differently:
// lone surrogates escaped, beside names of the last BMP characters and
// beyond.
const char *const UnusualNames[] = {"\"\\ud800\"", "\"\\udc00\"", "\"\\udfff\"", "\"\xef\xbf\xbf\"", "\"\xef\xbf\xbe\"",
    "\"\xf0\x90\x80\x80\"", "\"\xf0\x9f\x98\x80\"", "\"\\ud83d\\ude00\"", "\"\\u00e9\"", "\"\xc3\xa9\""};

} // namespace

DescriptorGenerator::Descriptor DescriptorGenerator::json(quint64 seed)
{
    Random random(seed);
    const JsonWriter writer(random);
    const bool escapeAll = random.chance(30);
    const auto string = [&](const QString &text) { return jsonString(random, text, escapeAll); };
    const auto text = [&](int count) { return string(words(random, Encoding::Utf8, count)); };

    // The subject, as exporters write it.
    QString subject;
    switch (random.below(20)) {
    case 0:
        subject = QString::fromLatin1(random.pick(Subjects)).toLower();
        break;
    case 1:
        subject = QString::fromLatin1(random.pick(OtherSubjects));
        break;
    case 2:
        subject = QString();
        break;
    default:
        subject = QString::fromLatin1(random.pick(Subjects));
    }
    const auto subjectValue = [&] {
        if (random.chance(4))
            return QStringLiteral("\\u%1")
                .arg(subject.isEmpty() ? 0x20 : subject.at(0).unicode(), 4, 16, QLatin1Char('0'))
                .prepend(QLatin1Char('"'))
                .append(subject.mid(1) + QLatin1Char('"'));
        if (random.chance(3))
            return random.chance(50) ? QStringLiteral("14") : QStringLiteral("null");
        return string(subject);
    };

    // The "data" object.
    QStringList data;
    data << writer.member(QStringLiteral("\"projectName\""), text(random.between(1, 4)));
    if (random.chance(90))
        data << writer.member(QStringLiteral("\"subject\""), subjectValue());
    if (random.chance(3))
        data << writer.member(QStringLiteral("\"subject\""), string(QString::fromLatin1(random.pick(Subjects))));
    data << writer.member(
        QStringLiteral("\"version\""), string(QStringLiteral("%1.%2").arg(random.between(1, 6)).arg(random.below(10))));
    if (random.chance(40))
        data << writer.member(QStringLiteral("\"path\""),
            string(QStringLiteral("C:\\Projects\\%1/estimate.vas6").arg(word(random, Encoding::Utf8))));
    if (random.chance(30))
        data << writer.member(QStringLiteral("\"owner\""),
            writer.object(
                {writer.member(QStringLiteral("\"name\""), text(2)),
                    writer.member(QStringLiteral("\"id\""), number(random)),
                    writer.member(QStringLiteral("\"active\""), QLatin1String(random.chance(50) ? "true" : "false"))},
                2));
    const int items = itemCount(random, 30, 600, 4000, 12000);
    if (items > 0 || random.chance(30)) {
        QStringList list;
        for (int i = 0; i < items; ++i) {
            list << writer.object({writer.member(QStringLiteral("\"id\""), QString::number(i)),
                                      writer.member(QStringLiteral("\"name\""), text(random.between(1, 2))),
                                      writer.member(QStringLiteral("\"quantity\""), number(random))},
                3);
        }
        data << writer.member(QStringLiteral("\"items\""), writer.array(list, 2));
    }
    for (int i = 0, n = int(data.size()); i < n; ++i)
        data.swapItemsAt(i, random.below(n));

    // The top level: an envelope around "data", sometimes wide, sometimes
    // with "data" twice.
    QString dataValue;
    switch (random.below(30)) {
    case 0:
        dataValue = QStringLiteral("{}");
        break;
    case 1:
        dataValue = writer.array({writer.object(data, 2)}, 1);
        break;
    case 2:
        dataValue = text(1);
        break;
    default:
        dataValue = writer.object(data, 1);
    }
    QStringList top;
    top << writer.member(QStringLiteral("\"code\""), QString::number(random.chance(80) ? 0 : random.between(1, 600)));
    top << writer.member(QStringLiteral("\"msg\""), random.chance(70) ? string(QStringLiteral("ok")) : text(2));
    top << writer.member(random.chance(97) ? QStringLiteral("\"data\"") : QStringLiteral("\"Data\""), dataValue);
    if (random.chance(40))
        top << writer.member(QStringLiteral("\"timestamp\""), QString::number(1700000000000LL + random.below(1 << 30)));
    if (random.chance(20))
        top << writer.member(QStringLiteral("\"success\""), QStringLiteral("true"));
    const bool wide = random.chance(15);
    if (wide) {
        for (int i = random.between(14, 24); i > 0; --i) {
            const QString name = random.chance(40) ? QString::fromUtf8(random.pick(UnusualNames))
                                                   : QStringLiteral("\"field%1\"").arg(random.below(40));
            top << writer.member(name, number(random));
        }
    }
    if (random.chance(wide ? 70 : 5)) {
        QStringList other;
        other << writer.member(QStringLiteral("\"subject\""), string(QString::fromLatin1(random.pick(Subjects))));
        top << writer.member(QStringLiteral("\"data\""), writer.object(other, 1));
    }
    for (int i = 0, n = int(top.size()); i < n; ++i)
        top.swapItemsAt(i, random.below(n));

    QString document = writer.object(top, 0) + (random.chance(70) ? writer.end() : QString());
    if (random.chance(2))
        document = writer.array({document}, 0);
    if (random.chance(5)) {
        document = fault(random, document,
            {QStringLiteral(","), QStringLiteral("// note\n"), QStringLiteral("'"), QStringLiteral("NaN"),
                QStringLiteral("}")});
    }
    QByteArray bytes = document.toUtf8();
    if (random.chance(10))
        bytes.prepend("\xef\xbb\xbf");
    return {QStringLiteral("descriptor.json"), bytes};
}
