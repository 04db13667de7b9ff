#include "qpublicdata.h"

#include "publicstrings.h"

#include <mutex>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace
{

// The out-parameter lookups: the row's value goes to @p value, which keeps
// what it held when there is no row.
template<typename Key, typename Value> bool findValue(const QMap<Key, Value> &map, const Key &key, Value &value)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return false;
    value = it.value();
    return true;
}

} // namespace

QPublicData *QPublicData::m_spInstance = nullptr;

namespace
{
// Serialises the creation in Instance(); constant-initialised, so it exists
// before any host code runs.
std::mutex instanceMutex;

// m_spInstance is a plain pointer, as the exported class declares it; it is
// read and written atomically all the same, so that a thread that finds it
// set also sees the registry it points to. MSVC has no __atomic builtins;
// its interlocked operations are full barriers.
QPublicData *load(QPublicData *const &instance)
{
#if defined(_MSC_VER) && !defined(__clang__)
    auto *target = reinterpret_cast<void *volatile *>(const_cast<QPublicData **>(&instance));
    return static_cast<QPublicData *>(_InterlockedCompareExchangePointer(target, nullptr, nullptr));
#else
    return __atomic_load_n(&instance, __ATOMIC_ACQUIRE);
#endif
}

void store(QPublicData *&instance, QPublicData *value)
{
#if defined(_MSC_VER) && !defined(__clang__)
    _InterlockedExchangePointer(reinterpret_cast<void *volatile *>(&instance), value);
#else
    __atomic_store_n(&instance, value, __ATOMIC_RELEASE);
#endif
}

// Sets @p instance to null if it still points to @p self.
void clearIfSame(QPublicData *&instance, QPublicData *self)
{
#if defined(_MSC_VER) && !defined(__clang__)
    _InterlockedCompareExchangePointer(reinterpret_cast<void *volatile *>(&instance), nullptr, self);
#else
    __atomic_compare_exchange_n(&instance, &self, nullptr, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
#endif
}
} // namespace

QPublicData::QPublicData(QObject *parent)
    : QObject(parent)
    , m_nSystemType(0)
{
    InitErrorIdRemark();
    InitProjectDBType();
    InitProjectJsonDBType();
    InitSubjectDBType();
}

// Deleting the registry directly, or through a parent, must not leave
// Instance() handing out freed memory.
QPublicData::~QPublicData()
{
    clearIfSame(m_spInstance, this);
}

QPublicData *QPublicData::Instance()
{
    if (QPublicData *instance = load(m_spInstance))
        return instance;
    // Two threads whose first calls meet build one registry between them.
    const std::lock_guard<std::mutex> locker(instanceMutex);
    if (!m_spInstance)
        store(m_spInstance, new QPublicData);
    return m_spInstance;
}

void QPublicData::Destory()
{
    const std::lock_guard<std::mutex> locker(instanceMutex);
    if (QPublicData *instance = m_spInstance)
        delete instance; // the destructor sets m_spInstance to null
}

void QPublicData::SetSystemType(const int &nType)
{
    m_nSystemType = nType;
}

bool QPublicData::IsAnalysisSystem()
{
    return m_nSystemType == 0;
}

bool QPublicData::IsScoreSystem()
{
    return m_nSystemType == 1;
}

void QPublicData::AddErrorFile(const QString &strFile)
{
    m_lstErrorFiles.append(strFile);
}

void QPublicData::ClearErrorFilesList()
{
    m_lstErrorFiles.clear();
}

bool QPublicData::GetErrorFiles(QStringList &lstFiles)
{
    if (m_lstErrorFiles.isEmpty())
        return false;
    lstFiles = m_lstErrorFiles;
    return true;
}

// The lookups read through the const interface only, so that concurrent
// lookups never detach or insert.

QString QPublicData::GetRemarkByErrorId(const int &nErrorId)
{
    return qAsConst(m_mapErrorIdRemark).value(nErrorId);
}

bool QPublicData::GetRemarkByErrorId(const int &nErrorId, QString &strRemark)
{
    return findValue(m_mapErrorIdRemark, nErrorId, strRemark);
}

QString QPublicData::GetStatusByType(const int &nErrorId)
{
    return qAsConst(m_mapErrorIdRemark).value(nErrorId, PublicStrings::Common::UnknownError);
}

int QPublicData::GetProjectDBType(const QString &strSuffix)
{
    return qAsConst(m_mapProjectDBType).value(strSuffix);
}

int QPublicData::GetProjectJsonDBType(const QString &strSubject)
{
    return qAsConst(m_mapProjectJsonDBType).value(strSubject);
}

QString QPublicData::GetSubjectByDBType(const int &nDBType)
{
    return qAsConst(m_mapSubjectDBType).value(nDBType);
}

QString QPublicData::AnalyticSystemName(const int &nSystem)
{
    return qAsConst(m_mapAnalyticSystem).value(nSystem);
}

QStringList QPublicData::GetEffectiveSystem(const int &nSystem)
{
    return qAsConst(m_mapEffectiveSystem).value(nSystem);
}

bool QPublicData::GetOnlineScoreType(const QString &strCode, int &nType)
{
    return findValue(m_mapOnlineScoreType, strCode, nType);
}
