#pragma once
// Quindle's file types, which the import dialogs filter on: registered once at start, before
// the application object exists.

#include "framework/dialogs.h"

#include <optional>

namespace FileTypes1 {

inline std::optional<framework::FileType> ptxt;
inline std::optional<framework::FileType> pcsv;
inline std::optional<framework::FileType> ptab;

// Defines and registers "Txt", "CSV" and "Tab", in that order.
void Initialize();

} // namespace FileTypes1
