#ifndef QPUBLICDATA_H
#define QPUBLICDATA_H

#include "vellpublic_export.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

/**
 * The process-wide registry of the suite's lookup tables.
 *
 * It holds seven tables: error remarks, project DB types by file suffix and
 * by subject code, subject codes by DB type, and three scoring tables
 * (analysis program codes, effective programs, online score types). The
 * constructor fills the first four. The scoring tables start empty and are
 * filled only by a derived class that runs their Init operations on itself;
 * on the registry that Instance() hands out they stay empty, so its three
 * scoring lookups give a null string, an empty list and false.
 *
 * A new registry's system type is 0 (analysis) and its error-file list is
 * empty.
 *
 * Call Instance() first and Destory() last. Any thread may make the first
 * Instance() call, also several at once: they get the same registry. The
 * Destory() call must not overlap with any other call into the library, and
 * nothing that changes the registry (SetSystemType, AddErrorFile,
 * ClearErrorFilesList, an Init operation) may overlap with any other call on
 * it. Lookups only read and may run side by side.
 *
 * Remark texts handed out share memory with the library and stay valid only
 * while it is loaded.
 */
class VELLPUBLIC_EXPORT QPublicData : public QObject
{
    Q_OBJECT

public:
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    /**
     * The same as tr(). Qt 6's Q_OBJECT no longer declares it; hosts that
     * call it keep building. Inline, like tr(): the library exports neither.
     */
    QT_DEPRECATED static inline QString trUtf8(const char *s, const char *c = nullptr, int n = -1)
    {
        return tr(s, c, n);
    }
#endif

    /**
     * Builds a registry whose error remark and project type tables are
     * filled, with the scoring tables empty and the system type 0. It is
     * independent of the one Instance() hands out.
     */
    explicit QPublicData(QObject *parent = nullptr);
    /**
     * Releases the tables. When this is the registry that Instance() hands
     * out, the next Instance() builds a new one; other objects leave it alone.
     */
    ~QPublicData() override;

    /**
     * Returns the process-wide registry, creating it on the first call.
     *
     * The registry is a plain QPublicData: its scoring tables are empty. When
     * memory runs out while it is built, the std::bad_alloc reaches the
     * caller, nothing half-built is kept, and the next call tries again.
     * Once the registry exists, the call allocates nothing and cannot fail.
     */
    static QPublicData *Instance();
    /**
     * Deletes the process-wide registry, if there is one. The next
     * Instance() builds a new one, with the system type and the error-file
     * list back at their start.
     */
    static void Destory();

    /**
     * Stores the system type unchanged: 0 analysis, 1 scoring system. Any
     * other value is kept as well, and then neither IsAnalysisSystem() nor
     * IsScoreSystem() holds. A new registry's type is 0.
     */
    void SetSystemType(const int &nType);
    /** True exactly when the system type is 0, as it is on a new registry. */
    bool IsAnalysisSystem();
    /** True exactly when the system type is 1. */
    bool IsScoreSystem();

    /** Appends @p strFile to the error-file list, duplicates and empty names included. */
    void AddErrorFile(const QString &strFile);
    /** Empties the error-file list. */
    void ClearErrorFilesList();
    /**
     * Replaces @p lstFiles with the error-file list and returns true; returns
     * false and leaves @p lstFiles untouched when the list is empty.
     */
    bool GetErrorFiles(QStringList &lstFiles);

    /** The remark text of an error id, or a null string. */
    QString GetRemarkByErrorId(const int &nErrorId);
    /**
     * Writes the remark text of an error id to @p strRemark and returns
     * true; returns false and leaves @p strRemark untouched when the id has
     * no row.
     */
    bool GetRemarkByErrorId(const int &nErrorId, QString &strRemark);
    /** The remark text of an error id, or "未知错误". */
    QString GetStatusByType(const int &nErrorId);

    /**
     * The DB type of a project file suffix, or 0. The match is exact, letter
     * case included, without the dot: "VAS5" gives 12, "vas5" and ".VAS5"
     * give 0. GetDBTypeByFile() upper-cases a file's suffix before it asks.
     */
    int GetProjectDBType(const QString &strSuffix);
    /**
     * The DB type of a project descriptor's subject code, or 0. The match is
     * exact, letter case included: "vass" gives 0. GetDBTypeByFile()
     * upper-cases the subject that a JSON descriptor names before it asks.
     */
    int GetProjectJsonDBType(const QString &strSubject);
    /** The subject code of a DB type, or a null string. */
    QString GetSubjectByDBType(const int &nDBType);

    /**
     * The analysis program code of a system number, or a null string. The
     * table is empty, and the answer null, unless a derived class ran
     * InitAnalyticSystem(): always so on the registry of Instance().
     */
    QString AnalyticSystemName(const int &nSystem);
    /**
     * The program codes that go with a system number, or an empty list. The
     * table is empty, and the list too, unless a derived class ran
     * InitEffectiveSystem(): always so on the registry of Instance().
     */
    QStringList GetEffectiveSystem(const int &nSystem);
    /**
     * Writes the online score type of a code to @p nType and returns true;
     * returns false and leaves @p nType untouched when the code has no row.
     * The table is empty, and the answer false, unless a derived class ran
     * InitOnlineScoreType(): always so on the registry of Instance().
     */
    bool GetOnlineScoreType(const QString &strCode, int &nType);

protected:
    ///@{
    /** Fill one table each; the constructor runs these four, in this order. */
    void InitErrorIdRemark();
    void InitProjectDBType();
    void InitProjectJsonDBType();
    void InitSubjectDBType();
    ///@}

    ///@{
    /**
     * Fill one scoring table each; nothing in the library runs them, so only
     * a derived class that calls them on itself has these tables.
     */
    void InitAnalyticSystem();
    void InitEffectiveSystem();
    void InitOnlineScoreType();
    ///@}

private:
    static QPublicData *m_spInstance;

    QMap<int, QString> m_mapSubjectDBType;
    QMap<int, QString> m_mapErrorIdRemark;
    QMap<QString, int> m_mapOnlineScoreType;
    QMap<int, QString> m_mapAnalyticSystem;
    QMap<int, QStringList> m_mapEffectiveSystem;
    QMap<QString, int> m_mapProjectDBType;
    QMap<QString, int> m_mapProjectJsonDBType;
    int m_nSystemType;
    QStringList m_lstErrorFiles;
};

#endif // QPUBLICDATA_H
