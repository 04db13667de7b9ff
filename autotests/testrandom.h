#ifndef TESTRANDOM_H
#define TESTRANDOM_H

#include <QStringList>

// The tests' random generator: seeded, so that a failure can be run again.
// splitmix64: fixed by its constants, the same on every platform.
class Random
{
public:
    explicit Random(quint64 seed)
        : m_state(seed * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL)
    {
    }

    quint64 next()
    {
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // 0 to n - 1.
    int below(int n) { return n <= 1 ? 0 : int(next() % quint64(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    // True @p percent times in a hundred.
    bool chance(int percent) { return below(100) < percent; }
    template<typename T, size_t N> const T &pick(const T (&items)[N]) { return items[below(int(N))]; }
    QString pick(const QStringList &items) { return items.at(below(int(items.size()))); }

private:
    quint64 m_state;
};

#endif // TESTRANDOM_H
