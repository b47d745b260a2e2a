#pragma once

#include <QString>

namespace quenlix {

// True when the whole of `name` matches `mask`, ignoring letter case: `*` stands for any run of
// characters, `?` for exactly one, `[...]` for one character of a set or range (`[a-c]`) and
// `[!...]` for one character outside it. A `[` without its closing `]` is an ordinary character.
bool MatchesMask(const QString& name, const QString& mask);

}  // namespace quenlix
