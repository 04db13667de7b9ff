// Every constant of publicstrings.h as the module that includes this unit
// holds it, by address and in declaration order.

#include "publicstrings.h"

namespace
{
const QString *const addresses[] = {
#define PUBLICSTRING(group, name) &PublicStrings::group::name,
#include "publicstringsindex.inc"
#undef PUBLICSTRING
};
} // namespace

extern "C" Q_DECL_EXPORT const QString *const *publicStringAddresses(int *count)
{
    *count = int(sizeof addresses / sizeof *addresses);
    return addresses;
}
