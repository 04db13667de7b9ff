// Compares the dynamic symbol table of the built library with the exported
// surface, both ways: a missing export breaks hosts, an extra one leaks an
// implementation detail into the ABI.

#include <QFile>
#include <QStringList>
#include <QTest>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

QString demangle(const char *name)
{
    int status = 0;
    char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !plain)
        return QString::fromLatin1(name);
    const QString result = QString::fromLatin1(plain);
    std::free(plain);
    return result;
}

// The dynamic symbols of a shared object: what it defines for others (with
// default visibility, demangled) and what it takes from them (as spelled).
struct DynamicSymbols
{
    QStringList exported;
    QByteArrayList imported;
};

template<typename Ehdr, typename Shdr, typename Sym, unsigned char (*bindOf)(unsigned char),
    unsigned char (*visOf)(unsigned char)>
bool readDynamicSymbols(const QByteArray &image, DynamicSymbols &symbols)
{
    if (size_t(image.size()) < sizeof(Ehdr))
        return false;
    Ehdr ehdr;
    std::memcpy(&ehdr, image.constData(), sizeof ehdr);
    const quint64 shEnd = quint64(ehdr.e_shoff) + quint64(ehdr.e_shnum) * sizeof(Shdr);
    if (ehdr.e_shentsize != sizeof(Shdr) || shEnd > quint64(image.size()))
        return false;
    const auto section = [&](int index) {
        Shdr shdr;
        std::memcpy(&shdr, image.constData() + ehdr.e_shoff + index * sizeof(Shdr), sizeof shdr);
        return shdr;
    };
    for (int i = 0; i < ehdr.e_shnum; ++i) {
        const Shdr symtab = section(i);
        if (symtab.sh_type != SHT_DYNSYM)
            continue;
        if (symtab.sh_link >= ehdr.e_shnum)
            return false;
        const Shdr strtab = section(int(symtab.sh_link));
        if (quint64(symtab.sh_offset) + symtab.sh_size > quint64(image.size())
            || quint64(strtab.sh_offset) + strtab.sh_size > quint64(image.size()))
            return false;
        const char *strings = image.constData() + strtab.sh_offset;
        for (quint64 off = 0; off + sizeof(Sym) <= symtab.sh_size; off += sizeof(Sym)) {
            Sym sym;
            std::memcpy(&sym, image.constData() + symtab.sh_offset + off, sizeof sym);
            const unsigned char bind = bindOf(sym.st_info);
            if ((bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name >= strtab.sh_size)
                continue;
            if (sym.st_shndx == SHN_UNDEF)
                symbols.imported.append(QByteArray(strings + sym.st_name));
            else if (visOf(sym.st_other) == STV_DEFAULT)
                symbols.exported.append(demangle(strings + sym.st_name));
        }
        return true;
    }
    return false;
}

unsigned char bind32(unsigned char info)
{
    return ELF32_ST_BIND(info);
}
unsigned char vis32(unsigned char other)
{
    return ELF32_ST_VISIBILITY(other);
}
unsigned char bind64(unsigned char info)
{
    return ELF64_ST_BIND(info);
}
unsigned char vis64(unsigned char other)
{
    return ELF64_ST_VISIBILITY(other);
}

// The exported surface as the Itanium C++ ABI spells it. Constructors and
// destructors appear once per variant: C1/C2 (complete and base object), and
// D0 (deleting) for the virtual destructor.
//
// Where this differs from the DLL's export table:
// - QPublicData's default construction is one constructor with a default
//   argument here; MSVC exports an extra default-constructor closure.
// - tr() and trUtf8() are inline members that Q_OBJECT defines in the class;
//   a DLL exports inline members of an exported class, an ELF library built
//   with hidden inlines does not, and hosts inline them anyway.
// - qt_static_metacall is declared Q_DECL_HIDDEN by Q_OBJECT on ELF
//   platforms, so it stays inside the library.
// - The implicit copy and move constructors of VellPublic are trivial and
//   inline; a Windows build does not export them either.
// - The ABI needs the typeinfo objects of the polymorphic QPublicData beside
//   its vtable; Windows has no exported equivalent.
//
// On Qt 6, QStringList is QList<QString> and mangles as such, so the Qt 6
// library's GetErrorFiles is a symbol of its own (hosts rebuild for Qt 6
// anyway). trUtf8() is then the library's own inline, exported no more than
// on Qt 5.
const QStringList expectedSurface = {
    QStringLiteral("VellPublic::VellPublic()"), // C1
    QStringLiteral("VellPublic::VellPublic()"), // C2
    QStringLiteral("VellPublic::operator=(VellPublic const&)"),
    QStringLiteral("VellPublic::operator=(VellPublic&&)"),

    QStringLiteral("QPublicData::QPublicData(QObject*)"), // C1
    QStringLiteral("QPublicData::QPublicData(QObject*)"), // C2
    QStringLiteral("QPublicData::~QPublicData()"), // D0
    QStringLiteral("QPublicData::~QPublicData()"), // D1
    QStringLiteral("QPublicData::~QPublicData()"), // D2
    QStringLiteral("QPublicData::Instance()"),
    QStringLiteral("QPublicData::Destory()"),
    QStringLiteral("QPublicData::m_spInstance"),
    QStringLiteral("vtable for QPublicData"),
    QStringLiteral("typeinfo for QPublicData"),
    QStringLiteral("typeinfo name for QPublicData"),

    QStringLiteral("QPublicData::staticMetaObject"),
    QStringLiteral("QPublicData::metaObject() const"),
    QStringLiteral("QPublicData::qt_metacast(char const*)"),
    QStringLiteral("QPublicData::qt_metacall(QMetaObject::Call, int, void**)"),

    QStringLiteral("QPublicData::SetSystemType(int const&)"),
    QStringLiteral("QPublicData::IsAnalysisSystem()"),
    QStringLiteral("QPublicData::IsScoreSystem()"),
    QStringLiteral("QPublicData::AddErrorFile(QString const&)"),
    QStringLiteral("QPublicData::ClearErrorFilesList()"),
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QStringLiteral("QPublicData::GetErrorFiles(QList<QString>&)"),
#else
    QStringLiteral("QPublicData::GetErrorFiles(QStringList&)"),
#endif

    QStringLiteral("QPublicData::InitErrorIdRemark()"),
    QStringLiteral("QPublicData::GetRemarkByErrorId(int const&)"),
    QStringLiteral("QPublicData::GetRemarkByErrorId(int const&, QString&)"),
    QStringLiteral("QPublicData::GetStatusByType(int const&)"),

    QStringLiteral("QPublicData::InitProjectDBType()"),
    QStringLiteral("QPublicData::InitProjectJsonDBType()"),
    QStringLiteral("QPublicData::InitSubjectDBType()"),
    QStringLiteral("QPublicData::GetProjectDBType(QString const&)"),
    QStringLiteral("QPublicData::GetProjectJsonDBType(QString const&)"),
    QStringLiteral("QPublicData::GetSubjectByDBType(int const&)"),

    QStringLiteral("QPublicData::InitAnalyticSystem()"),
    QStringLiteral("QPublicData::InitEffectiveSystem()"),
    QStringLiteral("QPublicData::InitOnlineScoreType()"),
    QStringLiteral("QPublicData::AnalyticSystemName(int const&)"),
    QStringLiteral("QPublicData::GetEffectiveSystem(int const&)"),
    QStringLiteral("QPublicData::GetOnlineScoreType(QString const&, int&)"),

    QStringLiteral("GetDBTypeByFile(QString const&)"),
    QStringLiteral("Double2String(double const&, int const&)"),
    QStringLiteral("GetUnpackDirectory()"),
    QStringLiteral("DeleteFolder(QString const&)"),
};

// Defined by the linker in every shared object, not by our code.
const QStringList linkerSymbols = {
    QStringLiteral("_init"),
    QStringLiteral("_fini"),
    QStringLiteral("_edata"),
    QStringLiteral("_end"),
    QStringLiteral("__bss_start"),
};

// UBSan's vptr and function checks emit the RTTI of the types they check,
// as weak symbols of default visibility. They belong to the instrumentation.
bool isSanitizerSymbol(const QString &name)
{
#ifdef VELLPUBLIC_SANITIZED
    return (name.startsWith(QLatin1String("typeinfo for ")) || name.startsWith(QLatin1String("typeinfo name for ")))
        && !name.endsWith(QLatin1String(" for QPublicData"));
#else
    Q_UNUSED(name)
    return false;
#endif
}

} // namespace

class ExportedSymbolsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void exportsExactlyTheSurface();
    void importsLargeFileForms();
    void importsNothingOfQtXml();

private:
    DynamicSymbols m_symbols;
    bool m_64bit = false;
};

void ExportedSymbolsTest::initTestCase()
{
    QFile file(QStringLiteral(VELLPUBLIC_LIBRARY_FILE));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray image = file.readAll();
    QVERIFY(image.startsWith(ELFMAG));

    m_64bit = image.at(EI_CLASS) == ELFCLASS64;
    const bool ok = m_64bit ? readDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, bind64, vis64>(image, m_symbols)
                            : readDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, bind32, vis32>(image, m_symbols);
    QVERIFY2(ok, "no readable dynamic symbol table");
}

void ExportedSymbolsTest::exportsExactlyTheSurface()
{
    QStringList exported = m_symbols.exported;
    exported.erase(std::remove_if(exported.begin(), exported.end(),
                       [](const QString &name) { return linkerSymbols.contains(name) || isSanitizerSymbol(name); }),
        exported.end());

    // The two descriptor readers behind GetDBTypeByFile are file-local.
    for (const QString &name : qAsConst(exported)) {
        QVERIFY2(!name.contains(QLatin1String("DBTypeByJsonFile"), Qt::CaseInsensitive)
                && !name.contains(QLatin1String("DBTypeByXmlFile"), Qt::CaseInsensitive),
            qPrintable(name));
    }

    QStringList missing = expectedSurface;
    QStringList extra;
    for (const QString &name : qAsConst(exported)) {
        if (!missing.removeOne(name))
            extra.append(name);
    }
    missing.sort();
    extra.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QLatin1String("not exported: ") + missing.join(QLatin1String("; "))));
    QVERIFY2(extra.isEmpty(),
        qPrintable(QLatin1String("exported but not part of the surface: ") + extra.join(QLatin1String("; "))));
}

// On a 32-bit target glibc has two forms of every function that takes or
// returns an off_t or ino_t: open and open64, fstat and fstat64, and so on.
// The plain form fails with EOVERFLOW on a file over 2 GiB or an inode
// number over 2^32; with _FILE_OFFSET_BITS=64 the headers pick the 64-bit
// form. So an import whose name with "64" appended is also a libc function
// is one that was compiled without it.
void ExportedSymbolsTest::importsLargeFileForms()
{
    if (m_64bit)
        QSKIP("a 64-bit library has only the 64-bit file functions");

    QByteArrayList narrow;
    QByteArrayList wide;
    for (const QByteArray &name : qAsConst(m_symbols.imported)) {
        if (dlsym(RTLD_DEFAULT, QByteArray(name + "64").constData()))
            narrow.append(name);
        if (name.endsWith("64") && dlsym(RTLD_DEFAULT, name.chopped(2).constData()))
            wide.append(name);
    }
    QVERIFY2(narrow.isEmpty(), ("imported without the 64-bit form: " + narrow.join(", ")).constData());
    // The library opens and stats files, so the check above saw file functions.
    QVERIFY2(wide.contains("open64") || wide.contains("openat64"),
        ("imports: " + m_symbols.imported.join(", ")).constData());
}

// The library reads XML with a reader of its own: Qt's XML classes are the
// tests' reference only.
void ExportedSymbolsTest::importsNothingOfQtXml()
{
    QByteArrayList xml;
    for (const QByteArray &name : qAsConst(m_symbols.imported)) {
        if (name.contains("QDom") || name.contains("QXml"))
            xml.append(name);
    }
    QVERIFY2(xml.isEmpty(), ("imported from Qt XML: " + xml.join(", ")).constData());
    // The check sees Qt's symbols at all.
    QVERIFY2(std::any_of(m_symbols.imported.cbegin(), m_symbols.imported.cend(),
                 [](const QByteArray &name) { return name.contains("QString"); }),
        ("imports: " + m_symbols.imported.join(", ")).constData());
}

QTEST_APPLESS_MAIN(ExportedSymbolsTest)

#include "exportedsymbolstest.moc"
