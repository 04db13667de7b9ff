// The shared string constants of publicstrings.h: their groups, how each is
// built, the texts that the suite fixes, and that every module (this
// test, the library, other host modules) holds a set of its own.

#include "publicstringsindex.h"
#include "qpublicdata.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>

#include <dlfcn.h>

// Walks the constants of publicstrings.h through the index in publicstringsindex.h and checks
// first their texts, then where they live. The text tests run over publicStrings() in declaration
// order and pick single constants with text(), by an id such as Maker::ObjectName. The module
// tests compare object addresses with those from publicStringAddresses(), called once as linked
// into this test and once in each of two modules loaded by hand, and ask dladdr() which module an
// address lies in. Adding or removing a constant changes the totals fixed here.
extern "C" const QString *const *publicStringAddresses(int *count);

class PublicStringsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupsInDeclarationOrder();
    void kindFollowsText();
    void eightBitTextsArePlainAscii();
    void duplicatedTexts_data();
    void duplicatedTexts();
    void otherTextsAreUnique();
    void oneLineFeed();
    void placeholdersKept();
    void quotesKept();
    void inventedValuesAgree();

    void oneSetPerModule();
    void libraryHoldsItsOwnSet();
    void hostModulesKeepTheirOwnSets();
};

namespace
{

// Its value is not used: its address lies in this test's own binary, which lets moduleBase() find
// the base of the host.
const int hostMarker = 0;

// The load address of the module that contains the address, or null when it lies in none, as with
// text on the heap. Two addresses belong to one module when their bases are equal and not null.
const void *moduleBase(const void *address)
{
    Dl_info info;
    return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

// The path is made canonical so that it can be compared with another canonical path even if the
// loader went through a symbolic link. Empty when no module holds the address.
QString moduleFile(const void *address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

// A linear search by full id. The reference points into the static list, so it outlives the call.
// An unknown id aborts the whole run through qFatal(), which does not return, so a misspelt id
// cannot pass as an empty text.
const PublicString &entry(const QString &id)
{
    for (const PublicString &e : publicStrings()) {
        if (e.id() == id)
            return e;
    }
    qFatal("no constant %s", qPrintable(id));
}

// Gives the constant itself, not a copy, so its address and its kind of storage can be examined
// too.
const QString &text(const char *id)
{
    return *entry(QString::fromLatin1(id)).value;
}

// True for an empty text as well, since no character breaks the rule.
bool isAscii(const QString &s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

void PublicStringsTest::groupsInDeclarationOrder()
{
    const QVector<QPair<QString, int>> groups {
        {QStringLiteral("DownloadKey"), 2},
        {QStringLiteral("Transfer"), 10},
        {QStringLiteral("Teaching"), 23},
        {QStringLiteral("Codes"), 7},
        {QStringLiteral("SuiteKey"), 2},
        {QStringLiteral("AccountMenu"), 16},
        {QStringLiteral("Executable"), 11},
        {QStringLiteral("FileSuffix"), 38},
        {QStringLiteral("ProductRelease"), 10},
        {QStringLiteral("Maker"), 1},
        {QStringLiteral("ExamType"), 5},
        {QStringLiteral("Path"), 27},
        {QStringLiteral("Client"), 89},
        {QStringLiteral("ScoreStatus"), 60},
        {QStringLiteral("Production"), 29},
        {QStringLiteral("ScoreRun"), 19},
        {QStringLiteral("Common"), 3},
        {QStringLiteral("CostCloud"), 7},
        {QStringLiteral("NumberText"), 2},
        {QStringLiteral("ProjectDb"), 35},
        {QStringLiteral("ReportColumn"), 33},
        {QStringLiteral("ScoreTool"), 15},
        {QStringLiteral("PricingSection"), 8},
        {QStringLiteral("PricingColumn"), 23},
        {QStringLiteral("Deduction"), 6},
        {QStringLiteral("PricingDb"), 67},
        {QStringLiteral("ReportLabel"), 8},
    };

    // Each group in one run, the runs in this order.
    QVector<QPair<QString, int>> runs;
    // Sets drop duplicates, so a full count in each proves that no id occurs twice and that no two
    // constants are one object.
    QSet<QString> ids;
    QSet<const QString *> objects;
    for (const PublicString &e : publicStrings()) {
        // A new run begins whenever the group changes. A group split over two places in the header
        // would give two runs and fail the comparison, even with the right total.
        if (runs.isEmpty() || runs.last().first != e.group)
            runs.append({e.group, 0});
        ++runs.last().second;
        ids.insert(e.id());
        objects.insert(e.value);
    }
    QCOMPARE(runs, groups);
    // The group sizes above add up to this number, so a change to a group has to be made in both
    // places.
    QCOMPARE(publicStrings().size(), 556);
    QCOMPARE(ids.size(), 556);
    QCOMPARE(objects.size(), 556);
}

// QStringLiteral for every text outside ASCII and for three named ASCII
// ones; the rest are allocated from 8-bit literals.
void PublicStringsTest::kindFollowsText()
{
    // ASCII texts that are literals all the same. A constant that changes between QStringLiteral
    // and a plain literal must enter or leave this list.
    const QStringList asciiLiterals {QStringLiteral("Client::ScoreNormalCode"), QStringLiteral("Common::WebHost"),
        QStringLiteral("Common::ErrorTipConfigCsv")};
    QCOMPARE(text("Client::ScoreNormalCode"), QStringLiteral("PF_NE_001"));
    QCOMPARE(text("Common::ErrorTipConfigCsv"), QStringLiteral("/config/errTipConfig.csv"));

    int literals = 0;
    for (const PublicString &e : publicStrings()) {
        const bool expected = !isAscii(*e.value) || asciiLiterals.contains(e.id());
        QVERIFY2(isStaticText(*e.value) == expected, qPrintable(e.id()));
        // Adds 1 for a literal and 0 otherwise. The 348 are 345 texts outside ASCII and the three
        // listed above.
        literals += expected;
    }
    QCOMPARE(literals, 348);
    QCOMPARE(publicStrings().size() - literals, 208);
}

void PublicStringsTest::eightBitTextsArePlainAscii()
{
    // Narrower than isAscii(), which lets control characters and 0x7f through: an allocated text
    // must be printable, from blank to tilde.
    for (const PublicString &e : publicStrings()) {
        if (isStaticText(*e.value))
            continue;
        const QString &s = *e.value;
        // The loop below would pass an empty text without checking anything.
        QVERIFY2(!s.isEmpty(), qPrintable(e.id()));
        for (QChar c : s)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(e.id()));
    }
}

void PublicStringsTest::duplicatedTexts_data()
{
    QTest::addColumn<QString>("text");
    // These 14 texts are the full set of permitted repeats; otherTextsAreUnique() relies on their
    // number.
    for (const char *text :
        {"试卷预览", "退出", "交卷", "待评分工程文件工程信息数据库解析失败", "评分标准工程文件工程信息数据库解析失败",
            "待评分工程文件清单量数据库解析失败", "评分标准工程文件清单量数据库解析失败",
            "待解析工程文件工程信息数据库解析失败", "待解析工程文件清单量数据库解析失败", "评分标准工程文件解析失败",
            "工程类型与标准工程类型不一致", "工程信息数据库解析失败", "清单量数据库解析失败", "得分"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

// A text used in two places is two constants; within one group the second
// carries a "2".
void PublicStringsTest::duplicatedTexts()
{
    // In this function the fetched value hides the helper text().
    QFETCH(QString, text);
    QVector<PublicString> holders;
    for (const PublicString &e : publicStrings()) {
        if (*e.value == text)
            holders.append(e);
    }
    // QCOMPARE leaves the function on failure, so the two elements read below exist.
    QCOMPARE(holders.size(), 2);
    QVERIFY(holders[0].value != holders[1].value);
    // The list keeps declaration order, so the constant declared later is the one that must carry
    // the 2. Copies in different groups may have any names.
    if (holders[0].group == holders[1].group)
        QCOMPARE(holders[1].name, holders[0].name + QLatin1Char('2'));
}

void PublicStringsTest::otherTextsAreUnique()
{
    QSet<QString> texts;
    for (const PublicString &e : publicStrings())
        texts.insert(*e.value);
    // duplicatedTexts() proves that each of the 14 texts occurs exactly twice, which takes 14 from
    // the total. Any further repeat, or a third copy, would bring the number below 542.
    QCOMPARE(texts.size(), 542); // 556 less the 14 second copies
}

void PublicStringsTest::oneLineFeed()
{
    QStringList holders;
    for (const PublicString &e : publicStrings()) {
        if (e.value->contains(QLatin1Char('\n')))
            holders.append(e.id());
    }
    QCOMPARE(holders, QStringList {QStringLiteral("Client::PracticeAlreadyOpen")});

    const QStringList sentences = text("Client::PracticeAlreadyOpen").split(QLatin1Char('\n'));
    QCOMPARE(sentences.size(), 2);
    for (const QString &sentence : sentences) {
        // More than one character, so a sentence cannot be the full stop alone.
        QVERIFY(sentence.size() > 1);
        QVERIFY(sentence.endsWith(QStringLiteral("。")));
    }
}

// Placeholders stay for the host to fill; "%" elsewhere is a plain percent.
void PublicStringsTest::placeholdersKept()
{
    // The number is the highest placeholder in the text, which is how many arguments the host has
    // to supply. Constants without a placeholder must not appear at all.
    const QMap<QString, int> expected {
        {QStringLiteral("Client::ErrorCodeArg"), 1},
        {QStringLiteral("Client::HintArg"), 1},
        {QStringLiteral("Client::RemainingEntriesArg"), 1},
        {QStringLiteral("Client::RemainingEntriesHintArg"), 1},
        {QStringLiteral("Client::UnclosedConfirmExitArg"), 1},
        {QStringLiteral("ScoreTool::LoadingProjectArgs"), 2},
        {QStringLiteral("ScoreTool::ScoringProjectArgs"), 2},
    };
    // Needs a digit right after the percent sign, so the one in the deviation column's title does
    // not count.
    const QRegularExpression placeholder(QStringLiteral("%(\\d)"));

    QMap<QString, int> found;
    for (const PublicString &e : publicStrings()) {
        auto it = placeholder.globalMatch(*e.value);
        // value() gives 0 for a constant not met before. A text with %1 and %2 goes from 0 to 1 to
        // 2, in whichever order they stand.
        while (it.hasNext())
            found[e.id()] = qMax(found.value(e.id()), it.next().captured(1).toInt());
    }
    QCOMPARE(found, expected);

    // Each arg() fills the lowest number left, so 3 takes the place of %1 and 7 that of %2.
    // Swapped placeholders in the text would show here.
    QCOMPARE(text("ScoreTool::LoadingProjectArgs").arg(3).arg(7), QStringLiteral("正在加载第3个工程文件，总共7个"));
    QCOMPARE(text("Client::ErrorCodeArg").arg(1032), QStringLiteral("错误编码：1032"));
    QCOMPARE(text("ReportColumn::DeviationPercent"), QStringLiteral("偏差（%）"));
}

void PublicStringsTest::quotesKept()
{
    QStringList holders;
    for (const PublicString &e : publicStrings()) {
        // A backslash in the finished text would mean that a quote was escaped once too often in
        // the source.
        QVERIFY2(!e.value->contains(QLatin1Char('\\')), qPrintable(e.id()));
        if (e.value->contains(QLatin1Char('"')))
            holders.append(e.id());
    }
    QCOMPARE(holders,
        QStringList({QStringLiteral("Client::SpecialCharactersInPath"),
            QStringLiteral("Client::HandedInAwaitResultsHtml"), QStringLiteral("Client::HandedInSeeWebsiteHtml")}));
    QVERIFY(text("Client::SpecialCharactersInPath").contains(QStringLiteral("特殊字符\"_ .\"，")));
    QVERIFY(text("Client::HandedInAwaitResultsHtml").startsWith(QStringLiteral("<p align=\"center\">交卷成功!</p>")));
}

// The texts given by role share one maker, one suite and one set of forms.
void PublicStringsTest::inventedValuesAgree()
{
    const QString object = text("Maker::ObjectName");
    QVERIFY(object.endsWith(QLatin1String("Object")));
    // Takes off the six letters of "Object"; what is left is the maker's name that the later
    // checks build on.
    const QString maker = object.chopped(6);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][A-Za-z]+$")).match(maker).hasMatch());

    const QString &version = text("SuiteKey::Version");
    QVERIFY(version.endsWith(QLatin1String("-1.0")));
    // Takes off "-1.0", four characters, to leave the suite's name.
    const QString suite = version.chopped(4);
    QCOMPARE(text("SuiteKey::UL"), suite + QLatin1String("-UL"));
    QCOMPARE(text("Path::ProgramDataDir"), QStringLiteral("/ProgramData/%1/%2/").arg(maker, suite));

    QStringList programs;
    int debugBuilds = 0;
    for (const PublicString &e : publicStringsOf(QStringLiteral("Executable"))) {
        QVERIFY2(e.value->startsWith(maker) && e.value->endsWith(QLatin1String(".exe")), qPrintable(e.id()));
        if (e.name.endsWith(QLatin1String("Debug"))) {
            // Dropping "Debug" from the id gives the id of the release build, which must exist or
            // text() aborts. Then X.exe has to pair with Xd.exe.
            const QString release = text(qPrintable(e.id().chopped(5)));
            QCOMPARE(*e.value, release.chopped(4) + QLatin1String("d.exe"));
            ++debugBuilds;
        } else {
            programs.append(e.value->chopped(4));
        }
    }
    // Six programs and five debug builds make up the 11 constants of the group, so one program has
    // no debug build.
    QCOMPARE(programs.size(), 6);
    QCOMPARE(debugBuilds, 5);

    // Capture 1 is the braced identifier and capture 3 the program name; capture 2 is just the
    // repeated group inside the first. The ending is spelled DWONLOAD in the keys themselves, so
    // correcting it here would break the match.
    const QRegularExpression key(QStringLiteral("^(\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\})_(\\w+)_DWONLOAD$"));
    const auto examKey = key.match(text("DownloadKey::ExamClient"));
    const auto practiceKey = key.match(text("DownloadKey::PracticeClient"));
    QVERIFY(examKey.hasMatch() && practiceKey.hasMatch());
    QCOMPARE(examKey.captured(1), practiceKey.captured(1));
    // The list was filled by the loop over the executables, so this has to come after it. The name
    // in the key is the program's file name without ".exe".
    QVERIFY(programs.contains(examKey.captured(3)));
    QVERIFY(programs.contains(practiceKey.captured(3)));

    for (const char *id : {"Client::GuideTitle", "Client::TaskbarTitle", "Client::AssistantMissing"})
        QVERIFY2(text(id).startsWith(maker) && !isAscii(text(id)), id);

    const QString reportEnt = text("ProjectDb::ProductReportEnt");
    QVERIFY(reportEnt.endsWith(QLatin1String("ReportEnt")));
    // "ReportEnt" has nine letters, so both names must start with the same product name.
    QCOMPARE(text("ProjectDb::ProductReportQtyTable"), reportEnt.chopped(9) + QLatin1String("ReportQtyTable"));
    const QString bid = text("PricingDb::BidFile");
    QVERIFY(bid.startsWith(QLatin1String("Bid.")));
    // mid(3) drops "Bid" and keeps the dot and all that follows, so both files share one
    // extension.
    QCOMPARE(text("PricingDb::VasFile"), QLatin1String("VAS") + bid.mid(3));

    // Each product's newest release also comes with "_D".
    const QVector<PublicString> releases = publicStringsOf(QStringLiteral("ProductRelease"));
    int marked = 0;
    for (int i = 0; i < releases.size(); ++i) {
        if (releases[i].value->endsWith(QLatin1String("_D"))) {
            // The marked release must stand directly after the plain one it repeats, so the order
            // within the group matters.
            QCOMPARE(*releases[i].value, *releases[i - 1].value + QLatin1String("_D"));
            ++marked;
        }
    }
    QCOMPARE(marked, 3);

    // Anchored at both ends, so a scheme, a port or a path around the host name does not match.
    QVERIFY(QRegularExpression(QStringLiteral("^([a-z0-9-]+\\.)*example\\.(com|org|net)$"))
                .match(text("Common::WebHost"))
                .hasMatch());
}

// One set per module: another unit of this test sees the very same objects.
void PublicStringsTest::oneSetPerModule()
{
    int count = 0;
    const QString *const *other = publicStringAddresses(&count);
    QCOMPARE(count, publicStrings().size());
    // Compares objects, not texts: with a separate set in each unit the texts would agree and this
    // would fail. Both lists come from publicstringsindex.inc, so equal positions mean the same
    // constant.
    for (int i = 0; i < count; ++i)
        QVERIFY2(other[i] == publicStrings()[i].value, qPrintable(publicStrings()[i].id()));
}

// The registry's texts come from the library's own constants: the same
// text as the host's, but data inside the library.
void PublicStringsTest::libraryHoldsItsOwnSet()
{
    const QString library = QFileInfo(QStringLiteral(VELLPUBLIC_LIBRARY_FILE)).canonicalFilePath();
    const void *host = moduleBase(&hostMarker);
    QVERIFY(host);

    QHash<QString, const QString *> hostConstants;
    // Of two constants with one text the later replaces the earlier. That does no harm, because
    // below only the text and its module count.
    for (const PublicString &e : publicStrings())
        hostConstants.insert(*e.value, e.value);

    QPublicData data;
    int rows = 0;
    // Ids without a remark are skipped, so the range may be wider than the table. The row count
    // after the loop shows that it was not skipped throughout.
    for (int id = 0; id <= 10000; ++id) {
        QString remark;
        if (!data.GetRemarkByErrorId(id, remark))
            continue;
        ++rows;
        const QString *constant = hostConstants.value(remark);
        QVERIFY2(constant, qPrintable(remark));
        // A QString copy shares its text, so for a literal the pointer still leads into the module
        // that defined it. An allocated text would lie in no module, and the next check would say
        // nothing about its origin.
        QVERIFY(isStaticText(remark));
        QCOMPARE(moduleFile(remark.constData()), library);
        QCOMPARE(moduleBase(constant->constData()), host);
    }
    QCOMPARE(rows, 125);

    const QString fallback = data.GetStatusByType(-1);
    QCOMPARE(fallback, PublicStrings::Common::UnknownError);
    QVERIFY(isStaticText(fallback));
    // Equal text at a different address: the library returned its own literal, not the one in this
    // test.
    QVERIFY(fallback.constData() != PublicStrings::Common::UnknownError.constData());
    QCOMPARE(moduleFile(fallback.constData()), library);
}

// Two modules built like ordinary hosts, loaded into the global scope: the
// dynamic linker must not merge their constants with each other's or ours.
void PublicStringsTest::hostModulesKeepTheirOwnSets()
{
    using Addresses = const QString *const *(*)(int *);
    void *a = dlopen(PUBLICSTRINGS_MODULE_A, RTLD_NOW | RTLD_GLOBAL);
    QVERIFY2(a, dlerror());
    // B is loaded while A is in the global scope, so any constant that B exports could be bound to
    // A's. That is the merging this test looks for.
    void *b = dlopen(PUBLICSTRINGS_MODULE_B, RTLD_NOW | RTLD_GLOBAL);
    QVERIFY2(b, dlerror());

    int countA = 0, countB = 0;
    // A lookup through a handle searches that module first, so each call reaches the module's own
    // function although this test has one of the same name.
    const QString *const *inA = reinterpret_cast<Addresses>(dlsym(a, "publicStringAddresses"))(&countA);
    const QString *const *inB = reinterpret_cast<Addresses>(dlsym(b, "publicStringAddresses"))(&countB);
    QCOMPARE(countA, publicStrings().size());
    QCOMPARE(countB, publicStrings().size());
    // The address list is itself data of module A, so its address gives the base of A.
    const void *baseA = moduleBase(inA);
    QVERIFY(baseA && baseA != moduleBase(inB) && baseA != moduleBase(&hostMarker));

    for (int i = 0; i < countA; ++i) {
        const PublicString &ours = publicStrings()[i];
        // Three separate objects per constant, then, below, the same text in each. Without the
        // second check, modules built from different headers would pass.
        QVERIFY2(inA[i] != ours.value && inA[i] != inB[i], qPrintable(ours.id()));
        QVERIFY2(*inA[i] == *ours.value && *inB[i] == *ours.value, qPrintable(ours.id()));
        QVERIFY2(inA[i]->constData() != ours.value->constData(), qPrintable(ours.id()));
        QCOMPARE(moduleBase(inA[i]), baseA);
        // A literal's text lies in the module, an allocated one outside it.
        QCOMPARE(moduleBase(inA[i]->constData()) == baseA, isStaticText(*ours.value));
    }

    // The lists and the constants they point to lie in the modules, so nothing may read them after
    // this.
    QCOMPARE(dlclose(b), 0);
    QCOMPARE(dlclose(a), 0);
}

QTEST_APPLESS_MAIN(PublicStringsTest)

#include "publicstringstest.moc"
