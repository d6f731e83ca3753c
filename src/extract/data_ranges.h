// The spans of the package that the entries read so far occupy: in
// directory mode every central record names its own local header and data,
// and an entry whose span overlaps another's is damaged or hostile (many
// records over one compressed entry multiply its output without bound).
#pragma once

#include "common/types.h"

// 1 when [begin, end) shares a byte with a span claimed before.
int OverlapsClaimedData(u64 begin, u64 end);

// Claims [begin, end), a span that overlaps none claimed before. 1, or 0
// when memory ran out.
int ClaimData(u64 begin, u64 end);

// Forgets every span and releases their memory.
void ForgetClaimedData();
