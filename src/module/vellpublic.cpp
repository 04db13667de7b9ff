#include "vellpublic.h"

// Defined out of line so that the members are exported.
VellPublic::VellPublic() = default;

VellPublic &VellPublic::operator=(const VellPublic &) = default;

VellPublic &VellPublic::operator=(VellPublic &&) = default;
